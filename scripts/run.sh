#!/usr/bin/env bash
# Sets up and builds like test.sh, then runs TAVRIX7 under Wine (under Xvfb when
# there is no display) from a program folder in the build tree. Ctrl+C or the
# program's File > Exit ends it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

setup_all
trap stop_wine EXIT
setup_wine

RUN_DIR=$BUILD/run
mkdir -p "$RUN_DIR"
cp "$BUILD/bin/TAVRIX7.exe" "$RUN_DIR/"
echo "== TAVRIX7 runs from $RUN_DIR"
echo "== its log file: $RUN_DIR/TAVRIX7.log (settings: $RUN_DIR/TAVRIX7.ini)"
wine "$RUN_DIR/TAVRIX7.exe" "$@" </dev/null
