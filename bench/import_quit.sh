#!/bin/sh
# A first import to its end, then Quit (SIGTERM): seconds to the pass's end (no CPU for 3 s, less
# those 3 s) and to the process's exit, which includes whatever the application left to copy back.
# Usage: import_quit.sh APPLICATION HOME
set -eu
application="$(realpath "$1")"; home="$(realpath "$2")"
work="$(mktemp -d /tmp/vellowstrand-bench/import-quit.XXXXXX)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data/Vellowstrand" "$work/config" "$work/runtime"; chmod 700 "$work/runtime"
ticks="$(getconf CLK_TCK)"
start=$(date +%s.%N)
HOME="$home" CLAUDE_CONFIG_DIR="$home/.claude" CODEX_HOME="$home/.codex" \
  VELLOWSTRAND_OPENCODE_PATH="$home/.local/bin/opencode" XDG_DATA_HOME="$work/data" \
  XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=offscreen \
  "$application" >"$work/output" 2>&1 &
pid=$!
cpu() { sed 's/.*) //' "/proc/$pid/stat" | awk '{print $12 + $13}'; }
last=$(cpu); idle=0
while [ $idle -lt 6 ]; do
  sleep 0.5; now=$(cpu)
  if [ $((now - last)) -lt $((ticks / 10)) ]; then idle=$((idle + 1)); else idle=0; fi
  last=$now
done
passEnd=$(awk -v now="$(date +%s.%N)" -v start="$start" 'BEGIN { printf "%.1f", now - start - 3 }')
cpuAtEnd=$(cpu)
kill -TERM $pid; wait $pid || true
exitAt=$(awk -v now="$(date +%s.%N)" -v start="$start" 'BEGIN { printf "%.1f", now - start - 3 }')
echo "pass ended $passEnd s, exited $exitAt s (less the 3 s of idle), CPU $((cpuAtEnd / ticks)) s; load $(cut -d' ' -f1 /proc/loadavg)"
