#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The budilnik authors
# SPDX-License-Identifier: GPL-3.0-or-later
"""Start-up time, idle and armed cost, and alarm-to-sound latency of the real
program on a private X desktop:  scripts/benchmark.py [--load] build/bin/budilnik

Accessibility is left off, as for a user without a screen reader. The sound
goes to ALSA's file plugin, whose files show when the first sample came, or
to a private PulseAudio or PipeWire whose null sink is recorded. Then the
sound helper on its own (libexec/budilnik/budilnik-chime beside bin/, where
the build has one): how soon it says it plays, and its first sample.

--load runs it all while stress-ng keeps every CPU busy."""

import array
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from desktop import OK, Desktop, Program, SoundCapture  # noqa: E402
from test_sound_servers import PipeWire, PulseAudio, Recording, only_through  # noqa: E402

TADA = os.path.join(os.path.dirname(__file__), "..", "data", "tada.wav")

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def memory_kib(pid):
    values = {}
    for path in (f"/proc/{pid}/status", f"/proc/{pid}/smaps_rollup"):
        for line in open(path):
            key, _, rest = line.partition(":")
            if key in ("VmRSS", "RssAnon", "Pss", "Private_Clean", "Private_Dirty"):
                values[key] = int(rest.split()[0])
    # Its own pages: unlike PSS, not changed by what other programs on the
    # machine map of the same libraries.
    values["Private"] = values["Private_Clean"] + values["Private_Dirty"]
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


def recorded_sound(recording):
    """Whether the null sink's monitor has recorded a sample that is not
    silence."""
    with open(recording.path, "rb") as raw:
        data = raw.read()
    samples = array.array("h", data[:len(data) // 2 * 2])
    return any(samples)


def alarm_latency(server=None):
    """The alarm tick to the first sample heard, at least and at most (the
    click lands somewhere while xdotool runs), and the program's memory once
    the sound has played."""
    def work(desktop, program):
        wid = desktop.window(program.pid, "Form1")
        # 0:00 is now: the first armed tick, 3 s after the click, fires.
        before = time.monotonic()
        desktop.click(wid, *OK)
        after = time.monotonic()
        deadline = after + 30
        while not heard() and time.monotonic() < deadline:
            time.sleep(0.001)
        first = time.monotonic() - 3.0
        time.sleep(5)  # the sound over, its helper gone
        return first - after, first - before, memory_kib(program.pid)

    faketime = "@2026-12-18 00:00:05"
    if server is None:
        with SoundCapture() as capture:
            heard = capture.heard
            return on_desktop(work, faketime=faketime, env=capture.env)
    with server() as running, tempfile.TemporaryDirectory() as folder:
        recording = Recording(running)
        heard = lambda: recorded_sound(recording)  # noqa: E731
        env = only_through(running, folder)
        try:
            with Desktop() as desktop:
                desktop.env.pop("CANBERRA_DRIVER", None)
                with Program(desktop, sys.argv[1], accessible=False, faketime=faketime,
                             env=env) as program:
                    return work(desktop, program)
        finally:
            recording.stop()


def helper_figures(helper, server=None, runs=10):
    """The helper started on its own: to its "playing" line, to the first
    sample heard, and to its exit, in ms."""
    figures = []
    with tempfile.TemporaryDirectory() as folder:
        if server is None:
            with SoundCapture() as capture:
                env = dict(os.environ, **capture.env)
                for _ in range(runs):
                    figures.append(time_helper(helper, env, capture.heard))
                    capture.settled(quiet=0.3)
                    for path in capture._paths():
                        os.remove(path)
            return figures
        with server() as running:
            env = dict(os.environ, **only_through(running, folder))
            env.pop("CANBERRA_DRIVER", None)
            for _ in range(runs):
                recording = Recording(running)
                try:
                    figures.append(time_helper(helper, env, lambda: recorded_sound(recording)))
                finally:
                    recording.stop()
                    os.remove(recording.path)
    return figures


def time_helper(helper, env, heard):
    started = time.monotonic()
    child = subprocess.Popen([helper, TADA], env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL)
    playing = first = None
    os.set_blocking(child.stdout.fileno(), False)
    text = b""
    while child.poll() is None or first is None:
        try:
            text += os.read(child.stdout.fileno(), 4096)
        except BlockingIOError:
            pass
        if playing is None and b"playing\n" in text:
            playing = time.monotonic() - started
        if first is None and heard():
            first = time.monotonic() - started
        if time.monotonic() - started > 30:
            child.kill()
            break
        time.sleep(0.001)
    ended = time.monotonic() - started
    child.wait()
    child.stdout.close()
    return playing, first, ended


def ms(values):
    values = [v for v in values if v is not None]
    if not values:
        return "none"
    return (f"median {statistics.median(values) * 1000:.0f}, "
            f"max {max(values) * 1000:.0f}")


def main():
    runs = [on_desktop(startup) for _ in range(10)]
    starts = [t for t in runs if t is not None]
    print(f"start to mapped window: median {statistics.median(starts) * 1000:.0f} ms, "
          f"min {min(starts) * 1000:.0f} ms, max {max(starts) * 1000:.0f} ms "
          f"({len(starts)} runs; {len(runs) - len(starts)} not mapped within 10 s)")

    for mode, (memory, cpu) in on_desktop(idle_and_armed, faketime="@2026-12-18 12:00:00").items():
        print(f"{mode} mode: RSS {memory['VmRSS'] / 1024:.1f} MiB, anonymous "
              f"{memory['RssAnon'] / 1024:.1f} MiB, PSS {memory['Pss'] / 1024:.1f} MiB, "
              f"private {memory['Private'] / 1024:.1f} MiB, "
              f"CPU {cpu * 100:.3f} % over 30 s")

    for name, server in (("ALSA", None), ("PulseAudio", PulseAudio), ("PipeWire", PipeWire)):
        latencies = [alarm_latency(server) for _ in range(5)]
        print(f"alarm tick to first sound sample through {name}, at least and at most: "
              + ", ".join(f"{low * 1000:.0f}..{high * 1000:.0f}" for low, high, _ in latencies)
              + " ms (5 runs)")
        memory = latencies[-1][2]
        print(f"  after the first alarm: RSS {memory['VmRSS'] / 1024:.1f} MiB, PSS "
              f"{memory['Pss'] / 1024:.1f} MiB, private {memory['Private'] / 1024:.1f} MiB")

    helper = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(sys.argv[1]))),
                          "libexec", "budilnik", "budilnik-chime")
    if os.path.exists(helper):
        for name, server in (("ALSA", None), ("PulseAudio", PulseAudio), ("PipeWire", PipeWire)):
            figures = helper_figures(helper, server)
            print(f"sound helper through {name}, ms from its start (10 runs): "
                  f"to 'playing' {ms(f[0] for f in figures)}; to the first sample "
                  f"{ms(f[1] for f in figures)}; to its exit {ms(f[2] for f in figures)}")


def under_load():
    """stress-ng on every CPU, until the benchmark ends."""
    stress = subprocess.Popen(["stress-ng", "--cpu", str(os.cpu_count()), "--timeout", "3600"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(2)
    return stress


if __name__ == "__main__":
    if "--load" in sys.argv:
        sys.argv.remove("--load")
        stress = under_load()
        try:
            subprocess.run([sys.executable, *sys.argv], check=True)
        finally:
            stress.terminate()
            stress.wait()
    elif os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        main()
    else:
        subprocess.run(["dbus-run-session", "--", sys.executable, *sys.argv], check=True,
                       stderr=subprocess.DEVNULL)
