#!/bin/sh
# Runs one test program under Wine. Its output goes through a file, because
# processes Wine starts on the way (explorer, services) inherit the standard
# handles and would keep CTest's pipe open after the test has ended.
#
# A program that ends without printing a line never ran a test: Wine failed to
# start it. That start is tried once more, and said, so a real fault at start
# (which repeats) still fails.
wine_command=$1
shift
out=$(mktemp)
run_once() {
  "$wine_command" "$@" >"$out" 2>&1 </dev/null
  status=$?
}
run_once "$@"
if [ "$status" -ne 0 ] && [ ! -s "$out" ]; then
  echo "== $1 ended with status $status before printing anything; starting it again"
  run_once "$@"
fi
cat "$out"
if [ "$status" -ne 0 ]; then echo "== exit status $status"; fi
rm -f "$out"
exit $status
