#!/bin/sh
# Runs one test program under Wine. Its output goes to a file, because
# processes Wine starts on the way (explorer, services) inherit the standard
# handles and would keep CTest's pipe open after the test has ended. The file
# is followed as it grows, so what the program printed reaches CTest even
# when CTest's timeout kills it: a hang shows where it was.
#
# A program that ends without printing a line never ran a test: Wine failed to
# start it. That start is tried once more, and said, so a real fault at start
# (which repeats) still fails.
wine_command=$1
shift
out=$(mktemp)
trap 'rm -f "$out"' EXIT
run_once() {
  : >"$out"
  "$wine_command" "$@" >"$out" 2>&1 </dev/null &
  pid=$!
  # Ends once the program has ended and its last bytes are shown.
  tail -s 0.2 -n +1 -f --pid="$pid" "$out"
  wait "$pid"
  status=$?
}
run_once "$@"
if [ "$status" -ne 0 ] && [ ! -s "$out" ]; then
  echo "== $1 ended with status $status before printing anything; starting it again"
  run_once "$@"
fi
if [ "$status" -ne 0 ]; then echo "== exit status $status"; fi
exit $status
