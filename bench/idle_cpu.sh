#!/bin/sh
# CPU time of the idle application over its periodic passes: starts it offscreen on a copy of an
# archive that already holds the corpus, lets the first pass end, then reads its own threads'
# CPU time and its reaped children's (the OpenCode tool) from /proc/PID/stat over SECONDS.
# With APPEND_EVERY (seconds), an agent at work: a Claude Code session of the home gains a line
# every APPEND_EVERY seconds over SECONDS, and the figures are also given per appended line, with
# the bytes the application wrote (write_bytes of /proc/PID/io). The session is made before the
# warm-up (its first lines are imported then) and removed at the end.
# Usage: idle_cpu.sh APPLICATION HOME_FOLDER DATABASE [SECONDS [WARM_UP_SECONDS [APPEND_EVERY]]]
set -eu
# Absolute paths: the application runs with HOME set to the home folder, and the OpenCode tool
# is found by its path.
application="$(realpath "$1")"
home="$(realpath "$2")"
database="$(realpath "$3")"
seconds="${4:-250}"
warmup="${5:-60}"
append_every="${6:-}"
work="$(mktemp -d)"
agent="$home/.claude/projects/-bench-agent-$$"
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$work" "$agent"' EXIT
mkdir -p "$work/data/Vellowstrand" "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
cp --reflink=auto "$database" "$work/data/Vellowstrand/history.sqlite"

# One line of a Claude Code session: a question or an answer of about 1.5 KB.
line_number=0
append_line() {
  line_number=$((line_number + 1))
  role=user; [ $((line_number % 2)) -eq 0 ] && role=assistant
  text="step $line_number: $(printf 'the agent reads src/module_%s.c, runs the tests and edits the parser; ' \
    $(seq 1 20) | head -c 1400)"
  printf '{"type":"%s","uuid":"bench-%d-%d","sessionId":"bench-agent-%d","timestamp":"2026-01-02T03:04:%02dZ","cwd":"/home/me/agent","message":{"role":"%s","content":"%s"}}\n' \
    "$role" "$$" "$line_number" "$$" $((line_number % 60)) "$role" "$text" >>"$agent/session.jsonl"
}
if [ -n "$append_every" ]; then
  mkdir -p "$agent"
  for _ in 1 2 3 4 5 6 7 8 9 10; do append_line; done
fi

HOME="$home" CLAUDE_CONFIG_DIR="$home/.claude" CODEX_HOME="$home/.codex" \
  VELLOWSTRAND_OPENCODE_PATH="$home/.local/bin/opencode" XDG_DATA_HOME="$work/data" \
  XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=offscreen \
  "$application" >"$work/output" 2>&1 &
pid=$!
sleep "$warmup"
# Fields 14-17 of /proc/PID/stat: user and system time of the process, then of its reaped
# children; then the bytes the process sent to storage.
cpu_times() {
  echo "$(sed 's/.*) //' "/proc/$pid/stat" | awk '{print $12 + $13, $14 + $15}')" \
    "$(awk '$1 == "write_bytes:" {print $2}' "/proc/$pid/io")"
}
before="$(cpu_times)"
lines=0
if [ -n "$append_every" ]; then
  elapsed=0
  while [ "$elapsed" -lt "$seconds" ]; do
    append_line; lines=$((lines + 1))
    sleep "$append_every"; elapsed=$((elapsed + append_every))
  done
else
  sleep "$seconds"
fi
after="$(cpu_times)"
ticks="$(getconf CLK_TCK)"
echo "$before $after" | awk -v s="$seconds" -v t="$ticks" -v n="$lines" '{
  printf "own threads %.2f CPU-s a minute, children %.2f CPU-s a minute, %.2f MB written a minute, over %d s\n",
         ($4 - $1) / t / s * 60, ($5 - $2) / t / s * 60, ($6 - $3) / 1048576 / s * 60, s
  if (n > 0) printf "%d lines appended: own threads %.3f CPU-s and %.2f MB written a line\n",
         n, ($4 - $1) / t / n, ($6 - $3) / 1048576 / n }'
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
