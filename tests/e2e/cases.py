# SPDX-FileCopyrightText: 2026 The budilnik authors
# SPDX-License-Identifier: GPL-3.0-or-later
"""What the alarm tests share: the clock settings they start and step to
(from program), our chime, and AlarmCase, a test of the program on a
desktop of its own that arms the alarm and sees the clock come back."""

import os
import unittest

from desktop import Desktop
from program import (BEFORE_MIDNIGHT, HALF_A_MINUTE_BEFORE_MIDNIGHT, NOON, OK,  # noqa: F401
                     THREE_SECONDS_BEFORE_MIDNIGHT, Program, program_under_test)
from sound import SoundCapture, digest, wav_samples
from waiting import DEADLINE, holds, settled, wait_for

# The chime the program plays, as the source tree has it.
CHIME = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "tada.wav")

# Two armed periods and a little more: a re-armed alarm would have fired.
TWO_PERIODS = 7.0


class AlarmCase(unittest.TestCase):
    """The program on a desktop of its own, under the window manager wm.
    start() sets desktop, program, main (the main window) and main_maps (its
    showings); sound is the capture it plays to, if listen() gave one."""

    binary = None  # the program under test, set by main()
    wm = "openbox"
    kwinrc = None
    sound = None

    def listen(self):
        """A capture of what the program plays, for start()."""
        self.sound = SoundCapture()
        self.addCleanup(self.sound.stop)
        return self.sound

    def start(self, faketime, env=None, binary=None, clock_file=False, timeout=DEADLINE):
        """Starts the program with its clock at faketime, playing to the
        capture of listen() unless env says otherwise; returns the program
        and its main window."""
        self.desktop = Desktop(wm=self.wm, kwinrc=self.kwinrc)
        self.addCleanup(self.desktop.stop)
        if env is None:
            env = self.sound.env if self.sound else {}
        self.program = Program(self.desktop, binary or self.binary, faketime=faketime, env=env,
                               clock_file=clock_file)
        self.addCleanup(self.program.stop)
        self.main = self.desktop.window(self.program.pid, "Form1", timeout=timeout)
        self.main_maps = self.desktop.watch_maps(self.main)
        # Clicked once the window manager has framed and placed it: mutter
        # 48 frames a window in a process of its own, a moment after it is
        # mapped, and moves the client area down by the title bar then.
        settled(lambda: self.desktop.client_geometry(self.main), quiet=0.5,
                what="the main window's place")
        return self.program, self.main

    def state(self):
        """What a person would see and hear: the windows shown, the plays
        (None with no capture)."""
        return (self.desktop.shown(self.program.pid),
                self.sound.count() if self.sound else None)

    def describe(self):
        return f"shown, plays: {self.state()}"

    def arm(self):
        """OK with nothing pressed arms 0:00; every window is then hidden."""
        self.desktop.click(self.main, *OK)
        wait_for(lambda: self.state() == ([], 0 if self.sound else None),
                 what="every window hidden", describe=self.describe)

    def assert_chime_played(self):
        """Played once and whole: the captured samples are exactly our chime's."""
        wait_for(self.sound.heard, what="the chime")
        self.assertEqual([digest(p) for p in self.sound.settled()], [digest(wav_samples(CHIME))])

    def assert_clock_stays(self, alert_maps, plays=1):
        """After an acknowledgement: the main window, and only it, is back
        and stays, the alert was shown once, the sound played `plays` times."""
        expected = (["Form1"], plays if self.sound else None)
        wait_for(lambda: self.state() == expected, what="the clock back alone",
                 describe=self.describe)
        self.assertEqual(self.desktop.windows(self.program.pid, "Form1"), [self.main])
        holds(lambda: self.state() == expected, TWO_PERIODS,
              what="the clock shown alone, nothing played again", describe=self.describe)
        self.assertEqual(self.main_maps.count(), 1, "the main window's showings")
        self.assertEqual(alert_maps.count(), 0, "the alert's showings after the first")


def main():
    """Runs the module's tests on the program named on the command line."""
    AlarmCase.binary = program_under_test()
    unittest.main(module="__main__", verbosity=2)
