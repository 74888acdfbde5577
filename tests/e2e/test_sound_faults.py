# SPDX-FileCopyrightText: 2026 The budilnik authors
# SPDX-License-Identifier: GPL-3.0-or-later
"""The alarm when the sound stack fails as a user's machine does: a sound
server that hangs (a private PulseAudio stopped with SIGSTOP as the alarm
fires), a libcanberra that crashes (a stand-in whose every play segfaults,
FAKE_CANBERRA in the environment names it), and ALSA's file output to a
pipe whose reader leaves. Each time the program lives, the alert stays, OK
brings the clock back, at most one line is said, and the next alarm comes.
And the program ending while its helper hangs in that stopped server (by
SIGTERM, SIGINT, SIGHUP, or its X server's death) leaves no helper behind.
Usage: test_sound_faults.py PATH-TO-BUDILNIK [TEST]

Run one test per process: each gets a desktop of its own."""

import os
import shutil
import signal
import sys
import tempfile
import time
import unittest

from desktop import (BEFORE_MIDNIGHT, NOON, OK, Desktop, Program, SoundCapture, alsa_base, holds,
                     program_under_test, wait_for)
from test_sound_servers import PulseAudio, StreamWatch

BINARY = None
# The player's watchdog: a child that has not started playing in this long
# is ended (services/sound/soundplayer.h, StartBoundMs), and ALSA tried.
START_BOUND = 4.0
# The next day's minute before the alarm.
NEXT_BEFORE_MIDNIGHT = "@2026-12-18 23:59:58"


def chime_helpers(parent):
    """The PIDs of the sound helpers a process runs."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    name, _, rest = stat.read().partition(" (")[2].rpartition(")")
            except OSError:
                continue
            if name == "budilnik-chime" and int(rest.split()[1]) == parent:
                found.append(int(entry))
    return found


def alive(pid):
    """Running, not a zombie waiting for whoever inherited it."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rpartition(")")[2].split()[0] != "Z"
    except OSError:
        return False


def resume(process):
    try:
        os.kill(process.pid, signal.SIGCONT)
    except ProcessLookupError:
        pass


class AlarmCycles(unittest.TestCase):
    """A desktop, and the program's alarms on it one after another."""

    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="budilnik-faults-")
        self.addCleanup(shutil.rmtree, self.scratch, True)
        self.desktop = Desktop()
        self.addCleanup(self.desktop.stop)

    def start(self, env):
        program = Program(self.desktop, BINARY, faketime=NOON, env=env, clock_file=True,
                          accessible=False)
        self.addCleanup(program.stop)
        wid = self.desktop.window(program.pid, "Form1")
        return program, wid

    def arm(self, program, wid, before):
        """OK with nothing pressed arms 0:00; then the clock is set to just
        before it. The click is made again while the window is still up: just
        brought back, the clock ignores a click for a moment."""
        def armed():
            if self.desktop.shown(program.pid) == []:
                return True
            self.desktop.click(wid, *OK)
            return False
        wait_for(armed, interval=1.0, what="every window hidden")
        program.set_clock(before)

    def assert_alert_stays_and_ok_works(self, program, wid):
        """The alert is up, stays up with the program alive, and Enter
        brings the clock back."""
        alert = self.desktop.window(program.pid, "Form2", timeout=20)
        holds(lambda: program.process.poll() is None
              and self.desktop.shown(program.pid) == ["Form2"], 4.0,
              what="the program alive, the alert shown",
              describe=lambda: f"exit {program.process.poll()}, shown "
                               f"{self.desktop.shown(program.pid)}, stderr {program.stderr()!r}")
        self.desktop.key(alert, "Return")
        wait_for(lambda: self.desktop.shown(program.pid) == ["Form1"], what="the clock back")
        self.assertEqual(self.desktop.windows(program.pid, "Form1"), [wid])

    def assert_next_alarm_shows(self, program, wid):
        self.arm(program, wid, NEXT_BEFORE_MIDNIGHT)
        self.desktop.window(program.pid, "Form2", timeout=20)
        self.assertIsNone(program.process.poll())

    def start_on(self, server, capture, driver=None):
        """The program on a private PulseAudio, as a desktop runs it:
        libcanberra chooses its driver itself (or takes DRIVER), with ALSA
        as CAPTURE configures it. Returns the program, its clock and the
        server's process, which is let run again at the end to be stopped."""
        pulseaudio = server._processes.processes[0]
        self.addCleanup(resume, pulseaudio)
        client = os.path.join(self.scratch, "client.conf")
        with open(client, "w") as out:
            out.write("autospawn = no\n")
        self.desktop.env.pop("CANBERRA_DRIVER", None)
        env = {"PULSE_SERVER": server.env["PULSE_SERVER"], "PULSE_CLIENTCONFIG": client,
               "ALSA_CONFIG_PATH": capture.env["ALSA_CONFIG_PATH"]}
        if driver:
            env["CANBERRA_DRIVER"] = driver
        program, wid = self.start(env)
        return program, wid, pulseaudio

    def assert_next_alarm_is_the_servers(self, program, wid, server, as_alarm=True):
        """The server runs again: the next alarm plays through it, as an
        alarm where libcanberra's PulseAudio driver says so (AS_ALARM)."""
        watch = StreamWatch(server)
        try:
            self.assert_next_alarm_shows(program, wid)
            wait_for(lambda: watch.new(), timeout=15, what="a stream on the server")
            streams = watch.new()
            if as_alarm:
                wait_for(lambda: watch.properties.get(streams[0], {}).get("media.role"),
                         what="the stream's properties")
                self.assertEqual(watch.properties[streams[0]].get("media.role"), "alarm")
            wait_for(lambda: watch.removed(), timeout=15, what="the stream to end")
        finally:
            watch.stop()


class SoundFaults(AlarmCycles):
    def test_stopped_sound_server(self):
        capture = SoundCapture()
        self.addCleanup(capture.stop)
        with PulseAudio() as server:
            # libcanberra chooses its driver itself, as on a desktop: the
            # server, where ALSA is there to fall back on.
            program, wid, pulseaudio = self.start_on(server, capture)

            os.kill(pulseaudio.pid, signal.SIGSTOP)
            self.arm(program, wid, BEFORE_MIDNIGHT)
            self.desktop.window(program.pid, "Form2", timeout=20)
            shown = time.monotonic()
            wait_for(capture.heard, timeout=START_BOUND + 10, interval=0.02,
                     what="the chime through ALSA")
            delay = time.monotonic() - shown
            print(f"alert to the chime through ALSA, the server stopped: {delay:.2f} s",
                  file=sys.stderr)
            self.assertLess(delay, START_BOUND + 3)
            self.assertEqual(len(capture.settled()), 1)
            self.assert_alert_stays_and_ok_works(program, wid)
            self.assertLessEqual(len(program.lines()), 1, program.stderr())

            # The server is back: the next alarm is its again, as an alarm.
            os.kill(pulseaudio.pid, signal.SIGCONT)
            self.assert_next_alarm_is_the_servers(program, wid, server)
            self.assertEqual(len(capture.plays()), 1, "the second alarm through ALSA")
            self.assertLessEqual(len(program.lines()), 1, program.stderr())

    def helper_goes_with_the_program(self, end):
        """The alarm's helper hangs in a stopped sound server; end(program)
        ends the program meanwhile. A second later no helper is left, and it
        played nothing."""
        capture = SoundCapture()
        self.addCleanup(capture.stop)
        with PulseAudio() as server:
            program, wid, pulseaudio = self.start_on(server, capture)
            os.kill(pulseaudio.pid, signal.SIGSTOP)
            self.arm(program, wid, BEFORE_MIDNIGHT)
            self.desktop.window(program.pid, "Form2", timeout=20)
            helpers = wait_for(lambda: chime_helpers(program.pid), what="the sound helper")
            # Still the first attempt, hung in the server: ALSA not yet tried.
            self.assertFalse(capture.heard())
            end(program)
            self.assertIsNotNone(program.wait(10), "the program lives on")
            ended = time.monotonic()
            wait_for(lambda: not any(alive(pid) for pid in helpers), timeout=1.0, interval=0.002,
                     what="no sound helper left")
            print(f"the helper gone {(time.monotonic() - ended) * 1000:.0f} ms after the program",
                  file=sys.stderr)
            self.assertFalse(capture.heard())

    def end_by_signal(self, number):
        """Starts the program with the signal's default action, whatever this
        test inherited (a shell's background job ignores SIGINT), then sends
        it."""
        if signal.getsignal(number) == signal.SIG_IGN:
            signal.signal(number, lambda *_: None)
            self.addCleanup(signal.signal, number, signal.SIG_IGN)
        self.helper_goes_with_the_program(lambda program: os.kill(program.pid, number))

    def test_helper_goes_on_sigterm(self):
        self.end_by_signal(signal.SIGTERM)

    def test_helper_goes_on_sigint(self):
        self.end_by_signal(signal.SIGINT)

    def test_helper_goes_on_sighup(self):
        self.end_by_signal(signal.SIGHUP)

    def test_helper_goes_with_the_x_server(self):
        xvfb = self.desktop._processes.processes[0]
        self.helper_goes_with_the_program(lambda program: os.kill(xvfb.pid, signal.SIGKILL))

    def test_crashing_libcanberra(self):
        library = os.path.join(self.scratch, "lib")
        os.mkdir(library)
        shutil.copy(os.environ["FAKE_CANBERRA"], os.path.join(library, "libcanberra.so.0"))
        env = {"LD_LIBRARY_PATH": library, "FAKE_CANBERRA_FAILS": "alsa=segv",
               "CANBERRA_DRIVER": "alsa",
               # A sanitized build's handler would turn the crash into an
               # abort: the helper dies as a user's does.
               "ASAN_OPTIONS": ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"),
                                                      "verify_asan_link_order=0",
                                                      "handle_segv=0"])),
               "TSAN_OPTIONS": ":".join(filter(None, [os.environ.get("TSAN_OPTIONS"),
                                                      "handle_segv=0"]))}
        program, wid = self.start(env)
        self.arm(program, wid, BEFORE_MIDNIGHT)
        self.assert_alert_stays_and_ok_works(program, wid)
        self.assertEqual(program.lines(), [
            'budilnik: cannot play "tada.wav", nor the sound theme\'s "alarm-clock-elapsed": '
            "the sound player died of SIGSEGV (Segmentation fault)"])
        self.assert_next_alarm_shows(program, wid)

    def test_pipe_whose_reader_leaves(self):
        config = os.path.join(self.scratch, "asound.conf")
        with open(config, "w") as out:
            out.write('pcm.!default { type file slave.pcm "null" format "raw" '
                      'file "|head -c 16384 >/dev/null" }\n')
        env = {"CANBERRA_DRIVER": "alsa", "ALSA_CONFIG_PATH": f"{alsa_base()}:{config}"}
        program, wid = self.start(env)
        self.arm(program, wid, BEFORE_MIDNIGHT)
        self.assert_alert_stays_and_ok_works(program, wid)
        wait_for(lambda: program.lines(), what="the line")
        self.assertEqual(len(program.lines()), 1, program.stderr())
        self.assertIn("SIGPIPE", program.stderr())
        self.assert_next_alarm_shows(program, wid)


if __name__ == "__main__":
    BINARY = program_under_test()
    unittest.main(verbosity=2)
