#!/bin/sh
# Memory and write-ahead log of the real application through a first import: starts it offscreen
# on a generated home with an empty data folder, samples /proc/PID/status (VmRSS, VmHWM) and the
# sizes of history.sqlite and its -wal every second, waits for the first pass to end (no CPU for
# ten seconds) and stays IDLE_SECONDS more; then starts it again on the same archive (a fresh
# start) and samples it the same way. With a search loop (bench/tools/vellowstrand_search_loop)
# given, searches run back to back on the archive during the first import.
# Usage: app_memory.sh APPLICATION HOME_FOLDER [IDLE_SECONDS [SEARCH_LOOP]]
set -eu
application="$(realpath "$1")"
home="$(realpath "$2")"
idle="${3:-60}"
search_loop="${4:+$(realpath "$4")}"
mkdir -p /tmp/vellowstrand-bench
work="$(mktemp -d /tmp/vellowstrand-bench/app-memory.XXXXXX)"
pid=""
searcher=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; [ -n "$searcher" ] && kill "$searcher" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/data/Vellowstrand" "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
database="$work/data/Vellowstrand/history.sqlite"
ticks="$(getconf CLK_TCK)"

start_application() {
  HOME="$home" CLAUDE_CONFIG_DIR="$home/.claude" CODEX_HOME="$home/.codex" \
    VELLOWSTRAND_OPENCODE_PATH="$home/.local/bin/opencode" XDG_DATA_HOME="$work/data" \
    XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=offscreen \
    "$application" >"$work/output" 2>&1 &
  pid=$!
}

# KB of a field of /proc/PID/status; MB of a file (0 when missing).
status_kb() { awk -v f="$1:" '$1 == f {print $2}' "/proc/$pid/status"; }
file_mb() { if [ -e "$1" ]; then echo $(($(stat -c %s "$1") / 1048576)); else echo 0; fi; }
cpu_ticks() { sed 's/.*) //' "/proc/$pid/stat" | awk '{print $12 + $13}'; }

# Samples until the process has used under 1 s of CPU over ten seconds (the pass has ended), then
# for IDLE_SECONDS more. Prints one summary line.
sample() {
  label="$1"
  elapsed=0; peak_rss=0; peak_wal=0; ended=""; history=""
  while :; do
    sleep 1
    elapsed=$((elapsed + 1))
    rss=$(status_kb VmRSS); hwm=$(status_kb VmHWM); wal=$(file_mb "$database-wal")
    [ "$rss" -gt "$peak_rss" ] && peak_rss=$rss
    [ "$wal" -gt "$peak_wal" ] && peak_wal=$wal
    history="$history $(cpu_ticks)"
    set -- $history
    if [ $# -gt 10 ]; then shift $(($# - 11)); history="$*"; fi
    if [ -z "$ended" ] && [ $# -eq 11 ] && [ $((${11} - $1)) -lt "$ticks" ]; then
      ended=$((elapsed - 10))
      wal_at_end=$wal
    fi
    if [ -n "$ended" ] && [ "$elapsed" -ge $((ended + 10 + idle)) ]; then break; fi
  done
  echo "$label: pass ended after about ${ended} s; peak RSS $((peak_rss / 1024)) MB (VmHWM $((hwm / 1024)) MB)," \
    "idle ${idle} s later $((rss / 1024)) MB; log at most ${peak_wal} MB, ${wal_at_end} MB once idle," \
    "$(file_mb "$database-wal") MB at the end; main file $(file_mb "$database") MB"
}

start_application
if [ -n "$search_loop" ]; then
  "$search_loop" "$database" 100000 >"$work/searches" 2>&1 &
  searcher=$!
fi
sample "first import"
if [ -n "$searcher" ]; then kill "$searcher"; wait "$searcher" 2>/dev/null || true; searcher=""; fi
kill "$pid"; wait "$pid" 2>/dev/null || true
start_application
sample "fresh start"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
