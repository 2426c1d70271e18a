#!/usr/bin/env bash
# Sets up everything on a fresh Debian machine, builds, and runs every test under
# Wine through CTest. The last line is CTest's summary; the exit status is CTest's.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

setup_all
trap stop_wine EXIT
setup_wine

cd "$BUILD"
set +e
ctest --output-on-failure -j "${TEST_JOBS:-4}" 2>&1 | tee "$BUILD/ctest.log"
status=${PIPESTATUS[0]}
set -e
stop_wine
trap - EXIT
# CTest's summary stays the last line.
grep -E "tests passed|tests failed" "$BUILD/ctest.log" | tail -n 1
exit "$status"
