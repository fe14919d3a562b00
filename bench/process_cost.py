#!/usr/bin/env python3
"""What one run of a command costs: wall and CPU seconds, bytes read and written and peak RSS.
The process is waited for without being reaped, so its /proc/PID/io still holds the whole run
(its own threads and the children it reaped: the OpenCode tool's runs count). With --quit-idle,
the command (the application) gets SIGTERM once it has used under 0.1 s of CPU for 3 s (its first
pass ended), and the figures run to its exit, whatever it copies back at Quit included.
Usage: process_cost.py [--quit-idle] [--label TEXT] -- COMMAND [ARGUMENTS...]"""
import argparse
import os
import signal
import subprocess
import sys
import time


def process_io(pid):
    with open(f"/proc/{pid}/io") as io:
        return {name.rstrip(":"): int(value) for name, value in (line.split() for line in io)}


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def wait_until_idle(pid):
    ticks = os.sysconf("SC_CLK_TCK")
    last, idle = cpu_ticks(pid), 0
    while idle < 6:
        time.sleep(0.5)
        now = cpu_ticks(pid)
        idle = idle + 1 if now - last < ticks / 10 else 0
        last = now


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quit-idle", action="store_true")
    parser.add_argument("--label", default="")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    arguments = parser.parse_args()
    command = arguments.command[1:] if arguments.command[:1] == ["--"] else arguments.command
    load = os.getloadavg()[0]
    start = time.monotonic()
    child = subprocess.Popen(command)
    if arguments.quit_idle:
        wait_until_idle(child.pid)
        child.send_signal(signal.SIGTERM)
    os.waitid(os.P_PID, child.pid, os.WEXITED | os.WNOWAIT)
    wall = time.monotonic() - start
    io = process_io(child.pid)
    _, status, usage = os.wait4(child.pid, 0)
    mb = 1 << 20
    print(f"{arguments.label}wall {wall:.1f} s, CPU {usage.ru_utime + usage.ru_stime:.1f} s, "
          f"read {io['rchar'] / mb:.0f} MB (from disk {io['read_bytes'] / mb:.0f}), "
          f"written {io['wchar'] / mb:.0f} MB (to disk {io['write_bytes'] / mb:.0f}), "
          f"peak RSS {usage.ru_maxrss // 1024} MB; load {load:.1f}, status {os.waitstatus_to_exitcode(status)}",
          flush=True)


if __name__ == "__main__":
    sys.exit(main())
