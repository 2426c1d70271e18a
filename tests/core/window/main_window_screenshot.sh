#!/usr/bin/env bash
# Screenshot of the main window under Xvfb (with the splash, which the first
# simulator-search tick hides after 3 s, and once more after it).
# Usage: BUILD=<build folder> tests/core/window/main_window_screenshot.sh [out-prefix]
# Writes <out-prefix>-start.png and <out-prefix>-after.png.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
source "$ROOT/scripts/setup.sh"
OUT=${1:-$BUILD/main_window}
setup_wine
trap stop_wine EXIT
FOLDER=$BUILD/testdata/screenshot
rm -rf "$FOLDER" && mkdir -p "$FOLDER"
cp "$BUILD/bin/TAVRIX7.exe" "$FOLDER/"
printf '[General]\r\nOpenOnStart=Yes\r\n' >"$FOLDER/TAVRIX7.ini"
(cd "$FOLDER" && wine TAVRIX7.exe >/dev/null 2>&1 &)
for _ in $(seq 100); do xdotool search --name "TAVRIX7" >/dev/null 2>&1 && break; sleep 0.1; done
sleep 1.5
import -window root "$OUT-start.png"
sleep 6
import -window root "$OUT-after.png"
echo "$OUT-start.png $OUT-after.png"
