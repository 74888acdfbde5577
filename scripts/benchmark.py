#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The budilnik authors
# SPDX-License-Identifier: GPL-3.0-or-later
"""Start-up time, idle and armed cost, and alarm-to-sound latency of the real
program on a private X desktop:  scripts/benchmark.py build/bin/budilnik

Accessibility is left off, as for a user without a screen reader. The sound
goes to ALSA's file plugin, whose files show when the first sample came."""

import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from desktop import OK, Desktop, Program, SoundCapture  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def memory_kib(pid):
    values = {}
    for path in (f"/proc/{pid}/status", f"/proc/{pid}/smaps_rollup"):
        for line in open(path):
            key, _, rest = line.partition(":")
            if key in ("VmRSS", "RssAnon", "Pss"):
                values[key] = int(rest.split()[0])
    return values


def on_desktop(work, **program_args):
    with Desktop() as desktop, \
            Program(desktop, sys.argv[1], accessible=False, **program_args) as program:
        return work(desktop, program)


def startup(desktop, program):
    while not desktop.windows(program.pid, "Form1"):
        if time.monotonic() - program.started > 10:
            return None
        time.sleep(0.002)
    return time.monotonic() - program.started


def idle_and_armed(desktop, program):
    wid = desktop.window(program.pid, "Form1")
    results = {}
    for mode in ("clock", "armed"):
        if mode == "armed":
            desktop.click(wid, *OK)  # 0:00, hours away
        time.sleep(5)
        before = cpu_seconds(program.pid)
        time.sleep(30)
        results[mode] = (memory_kib(program.pid), (cpu_seconds(program.pid) - before) / 30)
    return results


def alarm_latency():
    def work(desktop, program):
        wid = desktop.window(program.pid, "Form1")
        # 0:00 is now: the first armed tick, 3 s after the click, fires. The
        # click lands somewhere while xdotool runs.
        before = time.monotonic()
        desktop.click(wid, *OK)
        after = time.monotonic()
        while not capture.heard():
            time.sleep(0.001)
        first = time.monotonic() - 3.0
        return first - after, first - before

    with SoundCapture() as capture:
        return on_desktop(work, faketime="@2026-12-18 00:00:05", env=capture.env)


def main():
    runs = [on_desktop(startup) for _ in range(10)]
    starts = [t for t in runs if t is not None]
    print(f"start to mapped window: median {statistics.median(starts) * 1000:.0f} ms, "
          f"min {min(starts) * 1000:.0f} ms, max {max(starts) * 1000:.0f} ms "
          f"({len(starts)} runs; {len(runs) - len(starts)} not mapped within 10 s)")

    for mode, (memory, cpu) in on_desktop(idle_and_armed, faketime="@2026-12-18 12:00:00").items():
        print(f"{mode} mode: RSS {memory['VmRSS'] / 1024:.1f} MiB, anonymous "
              f"{memory['RssAnon'] / 1024:.1f} MiB, PSS {memory['Pss'] / 1024:.1f} MiB, "
              f"CPU {cpu * 100:.3f} % over 30 s")

    latencies = [alarm_latency() for _ in range(5)]
    print("alarm tick to first sound sample, at least and at most: "
          + ", ".join(f"{low * 1000:.0f}..{high * 1000:.0f}" for low, high in latencies)
          + " ms (5 runs)")


if __name__ == "__main__":
    if os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        main()
    else:
        subprocess.run(["dbus-run-session", "--", sys.executable, *sys.argv], check=True,
                       stderr=subprocess.DEVNULL)
