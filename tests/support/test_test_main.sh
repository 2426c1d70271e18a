#!/bin/sh
# The test programs' own main, as CTest meets it: a holder program starts a
# stand-in and then is killed as CTest's time limit kills a program, runs into
# its own time limit, crashes, or fails a check and ends. Each time no
# stand-in may be left, and at its limit the program names its test and wait.
#   test_test_main.sh WINE HOLDER_EXE
wine_command=$1
holder=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $row: $*"; failures=$((failures + 1)); }

# Row: name, time limit (s), how the holder ends, whether it is killed from outside.
run_row() {
  row=$1 limit=$2 end=$3 killed=$4
  namefile="$work/$row.name"
  out="$work/$row.out"
  TAVRIX_HOLDER_NAMEFILE=$(winepath -w "$namefile" 2>/dev/null) TAVRIX_TEST_TIMEOUT=$limit TAVRIX_HOLDER_END=$end \
    "$wine_command" "$holder" >"$out" 2>&1 </dev/null &
  pid=$!
  # Patience: the stand-in's start on a busy machine.
  n=0
  while [ ! -s "$namefile" ] && [ "$n" -lt 300 ] && kill -0 "$pid" 2>/dev/null; do sleep 0.1; n=$((n + 1)); done
  # The holder writes the name once the stand-in serves its control pipe.
  pipe=$(cat "$namefile" 2>/dev/null)
  if [ -z "$pipe" ]; then fail "the holder never started its stand-in"; cat "$out"; kill -9 "$pid" 2>/dev/null; return; fi
  if [ "$killed" = yes ]; then
    kill -9 "$pid"   # as CTest ends a program at its time limit
  fi
  # The holder's own end: at 95 % of a 20 s limit, else at once; Patience beyond.
  n=0
  while kill -0 "$pid" 2>/dev/null && [ "$n" -lt 500 ]; do sleep 0.1; n=$((n + 1)); done
  wait "$pid"
  status=$?
  if [ "$killed" = no ] && [ "$status" -eq 0 ]; then fail "ended with status 0"; fi
  n=0
  while pgrep -f -- "-pipe $pipe" >/dev/null && [ "$n" -lt 300 ]; do sleep 0.1; n=$((n + 1)); done
  if pgrep -f -- "-pipe $pipe" >/dev/null; then
    fail "the stand-in outlived its holder"
    pkill -9 -f -- "-pipe $pipe"
  fi
  if [ "$end" = wait ] && [ "$killed" = no ]; then
    grep -q "near this program's time limit; ending it as failed in Holder.HoldsAStandIn" "$out" ||
      fail "no word of the test it ended in"
    grep -q "^tests/support/fixture_holder.cpp:[0-9]*, " "$out" || fail "no word of the wait it stood in"
  fi
  if [ "$end" = crash ]; then grep -q "== crashed: exception 0xc0000005" "$out" || fail "no word of the crash"; fi
  echo "== $row: holder ended with status $status"
  cat "$out"
}

run_row killed 600 wait yes
run_row limit 20 wait no
run_row crash 600 crash no
run_row failed 600 fail no
echo "$((4 - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
