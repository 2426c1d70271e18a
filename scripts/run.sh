#!/usr/bin/env bash
# Sets up and builds like test.sh, then runs TAVRIX7 under Wine (under Xvfb when
# there is no display) from a program folder in the build tree, after starting
# the simulator stand-in (SimStandin.exe, flying an aircraft on its own). Ctrl+C
# or the program's File > Exit ends both.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

setup_all
STANDIN_PID=
finish() {
  if [ -n "$STANDIN_PID" ]; then kill "$STANDIN_PID" 2>/dev/null || true; fi
  stop_wine
}
trap finish EXIT
setup_wine

echo "== simulator stand-in: $BUILD/bin/SimStandin.exe (window \"AceApp\", pipe TavrixSimConnect)"
wine "$BUILD/bin/SimStandin.exe" -fly </dev/null >/dev/null 2>&1 &
STANDIN_PID=$!

RUN_DIR=$BUILD/run
mkdir -p "$RUN_DIR"
cp "$BUILD/bin/TAVRIX7.exe" "$RUN_DIR/"
echo "== TAVRIX7 runs from $RUN_DIR"
echo "== its log file: $RUN_DIR/TAVRIX7.log (settings: $RUN_DIR/TAVRIX7.ini)"
wine "$RUN_DIR/TAVRIX7.exe" "$@" </dev/null
