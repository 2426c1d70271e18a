#!/usr/bin/env bash
# Keeps every core busy with a plain shell loop while a command runs, to show
# that the tests hold on a loaded machine; the loops end with the command.
#   scripts/busy_load.sh COMMAND [ARGS...]      e.g. scripts/busy_load.sh scripts/test.sh
#   BUSY_CORES=N                                 loops to run (default: every core)
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }
count=${BUSY_CORES:-$(nproc)}
loops=()
stop_loops() { for pid in "${loops[@]}"; do kill "$pid" 2>/dev/null || true; done; }
trap stop_loops EXIT
for _ in $(seq "$count"); do
  (while :; do :; done) &
  loops+=("$!")
done
echo "== $count busy loops running"
"$@"
