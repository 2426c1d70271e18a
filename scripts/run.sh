#!/usr/bin/env bash
# Sets up and builds like test.sh, then runs TAVRIX7 under Wine (under Xvfb when
# there is no display) from a program folder in the build tree, after starting
# the simulator stand-in (SimStandin.exe, flying an aircraft on its own). Once
# TAVRIX7 has connected, the aircraft's values are read through the IPC client
# every two seconds and printed. Ctrl+C or the program's File > Exit ends both.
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
wine "$RUN_DIR/TAVRIX7.exe" "$@" </dev/null >"$RUN_DIR/wine.out" 2>&1 &
TAVRIX_PID=$!

# Little-endian hex as an integer (8 bytes come out signed, as bash wraps).
le() { local h=$1 r= i; for ((i=${#h}-2; i>=0; i-=2)); do r+=${h:i:2}; done; echo $((16#$r)); }

echo "== waiting for TAVRIX7 to connect to the stand-in ..."
while kill -0 "$TAVRIX_PID" 2>/dev/null; do
  if grep -q "Requesting user aircraft data" "$RUN_DIR/TAVRIX7.log" 2>/dev/null; then break; fi
  sleep 1
done
echo "== connected; live values through the IPC client (ipc_client.exe):"
while kill -0 "$TAVRIX_PID" 2>/dev/null; do
  sleep 2
  wine "$BUILD/bin/ipc_client.exe" r1:0560:8 r1:0568:8 r1:0570:8 r1:02BC:4 r1:0580:4 r1:0238:3 \
    </dev/null >"$RUN_DIR/ipc.out" 2>/dev/null || continue
  declare -A v=()
  while IFS=: read -r off hex; do v[$off]=${hex//$'\r'/}; done <"$RUN_DIR/ipc.out"
  [ -n "${v[0560]:-}" ] || continue
  lat=$(le "${v[0560]}"); lon=$(le "${v[0568]}"); alt=$(le "${v[0570]}")
  ias=$(le "${v[02BC]}"); hdg=$(le "${v[0580]}"); t=${v[0238]}
  hh=$((16#${t:0:2})); mm=$((16#${t:2:2})); ss=$((16#${t:4:2}))
  awk -v lat="$lat" -v lon="$lon" -v alt="$alt" -v ias="$ias" -v hdg="$hdg" \
      -v time="$(printf '%d:%02d:%02d' "$hh" "$mm" "$ss")" 'BEGIN {
    two32 = 4294967296
    printf "lat %.5f  lon %.5f  alt %.0f ft  IAS %.1f kt  hdg %.1f  local time %s\n",
      lat * 90 / (10001750 * two32), lon * 360 / (two32 * two32), alt / two32 * 3.28084, ias / 128,
      hdg * 360 / two32, time }'
done
wait "$TAVRIX_PID" || true
