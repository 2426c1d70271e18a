#!/bin/sh
# Runs one test program under Wine. Its output goes through a file, because
# processes Wine starts on the way (explorer, services) inherit the standard
# handles and would keep CTest's pipe open after the test has ended.
wine_command=$1
shift
out=$(mktemp)
"$wine_command" "$@" >"$out" 2>&1 </dev/null
status=$?
cat "$out"
rm -f "$out"
exit $status
