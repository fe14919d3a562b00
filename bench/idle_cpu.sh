#!/bin/sh
# CPU time of the idle application over its periodic passes: starts it offscreen on a copy of an
# archive that already holds the corpus, lets the first pass end, then reads its own threads'
# CPU time and its reaped children's (the OpenCode tool) from /proc/PID/stat over SECONDS.
# Usage: idle_cpu.sh APPLICATION HOME_FOLDER DATABASE [SECONDS [WARM_UP_SECONDS]]
set -eu
# Absolute paths: the application runs with HOME set to the home folder, and the OpenCode tool
# is found by its path.
application="$(realpath "$1")"
home="$(realpath "$2")"
database="$(realpath "$3")"
seconds="${4:-250}"
warmup="${5:-60}"
work="$(mktemp -d)"
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/data/Vellowstrand" "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
cp --reflink=auto "$database" "$work/data/Vellowstrand/history.sqlite"
HOME="$home" CLAUDE_CONFIG_DIR="$home/.claude" CODEX_HOME="$home/.codex" \
  VELLOWSTRAND_OPENCODE_PATH="$home/.local/bin/opencode" XDG_DATA_HOME="$work/data" \
  XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=offscreen \
  "$application" >"$work/output" 2>&1 &
pid=$!
sleep "$warmup"
# Fields 14-17 of /proc/PID/stat: user and system time of the process, then of its reaped children.
cpu_times() { sed 's/.*) //' "/proc/$pid/stat" | awk '{print $12 + $13, $14 + $15}'; }
before="$(cpu_times)"
sleep "$seconds"
after="$(cpu_times)"
ticks="$(getconf CLK_TCK)"
echo "$before $after" | awk -v s="$seconds" -v t="$ticks" '{
  printf "own threads %.2f CPU-s a minute, children %.2f CPU-s a minute, over %d s\n",
         ($3 - $1) / t / s * 60, ($4 - $2) / t / s * 60, s }'
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
