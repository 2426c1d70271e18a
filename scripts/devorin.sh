#!/usr/bin/env bash
# Sets up and builds like run.sh, then runs Devorin, the HID device scanner,
# under Wine (under Xvfb when there is no display) from a folder in the build
# tree. It lists the HID devices into Devorin.log beside itself, then logs
# devices attached and removed until Ctrl+C.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

setup_all
trap stop_wine EXIT
setup_wine

RUN_DIR=$BUILD/run-devorin
mkdir -p "$RUN_DIR"
cp "$BUILD/bin/Devorin.exe" "$RUN_DIR/"
echo "== Devorin runs from $RUN_DIR"
echo "== its log file: $RUN_DIR/Devorin.log"
wine "$RUN_DIR/Devorin.exe" </dev/null
