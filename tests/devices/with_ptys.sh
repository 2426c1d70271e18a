#!/bin/sh
# Runs one test program under Wine with pseudo-terminal pairs as COM ports:
#   with_ptys.sh PAIRS FIRSTPORT WINE PROGRAM
# Pair i joins COM(FIRSTPORT+2i) to COM(FIRSTPORT+2i+1) in the private prefix.
# Line speed and modem lines are not real on a pty.
pairs=$1
first=$2
wine_command=$3
program=$4
dos="$WINEPREFIX/dosdevices"
mkdir -p "$dos"
pids=""
cleanup() {
  for pid in $pids; do kill "$pid" 2>/dev/null; done
}
trap cleanup INT TERM
i=0
while [ "$i" -lt "$pairs" ]; do
  a=$((first + 2 * i))
  b=$((a + 1))
  rm -f "$dos/com$a" "$dos/com$b"
  socat pty,raw,echo=0,link="$dos/com$a" pty,raw,echo=0,link="$dos/com$b" &
  pids="$pids $!"
  i=$((i + 1))
done
i=0
while [ "$i" -lt "$pairs" ]; do
  b=$((first + 2 * i + 1))
  n=0
  while [ ! -e "$dos/com$b" ] && [ "$n" -lt 200 ]; do sleep 0.05; n=$((n + 1)); done
  i=$((i + 1))
done
sh "$(dirname "$0")/../run_wine_test.sh" "$wine_command" "$program"
status=$?
cleanup
i=0
while [ "$i" -lt "$pairs" ]; do
  rm -f "$dos/com$((first + 2 * i))" "$dos/com$((first + 2 * i + 1))"
  i=$((i + 1))
done
exit $status
