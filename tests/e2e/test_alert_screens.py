# SPDX-FileCopyrightText: 2026 The budilnik authors
# SPDX-License-Identifier: GPL-3.0-or-later
"""The alert window on screens of several sizes and scales: whole on the
screen, at its designed size. Usage: test_alert_screens.py PATH-TO-BUDILNIK
AlertOnScreens.test_NAME, one per process (each gets a desktop of its own).
With BUDILNIK_SCREENSHOTS set to a folder, each test saves the screen there."""

import os
import tempfile
import unittest

from cases import BEFORE_MIDNIGHT, NOON
from desktop import OK, Desktop, Program, alsa_config, holds, program_under_test, settled

BINARY = None

# Screen, QT_SCALE_FACTOR, where the alert's outer frame should be, and by
# how many device pixels its size may miss. At scale 1 the form is 308x137
# outer: a 306x115 client area inside openbox's 1-px border and 20-px title
# bar. At scale 2 each of the form's pixels is two of the device's, the
# outer size too: 616x274, the designed place (1470, 310). openbox's frame
# keeps its device size, half a pixel of the form's for the border, which
# Qt rounds, so the size may miss by up to 2 device pixels. Where the form
# would not fit, it moves left just enough: 1024 - 308 = 716 at scale 1; at
# scale 2 the frame ends on the screen's last column.
SCREENS = {
    "small": ("1024x768", 1, (716, 155, 308, 137), 0),
    "scaled": ("1920x1080", 2, (1920 - 616, 310, 616, 274), 2),
    "large": ("1280x1024", 1, (735, 155, 308, 137), 0),
}


class AlertOnScreens(unittest.TestCase):
    def check(self, name):
        screen, scale, expected, slack = SCREENS[name]
        desktop = Desktop(screen=screen)
        self.addCleanup(desktop.stop)
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        env = dict(alsa_config(scratch.name), QT_SCALE_FACTOR=str(scale))
        program = Program(desktop, BINARY, faketime=NOON, env=env, accessible=False,
                          clock_file=True)
        self.addCleanup(program.stop)
        main = desktop.window(program.pid, "Form1")
        desktop.click(main, OK[0] * scale, OK[1] * scale)  # nothing pressed: 0:00
        program.set_clock(BEFORE_MIDNIGHT)
        alert = desktop.window(program.pid, "Form2")

        # Where it lands once the frame is known and the program has fitted
        # it, for good: the window manager does not move it on.
        landed = settled(lambda: desktop.outer_geometry(alert), what="the alert's place")
        holds(lambda: desktop.outer_geometry(alert) == landed, 2.0,
              what=f"the alert staying at {landed}")
        shots = os.environ.get("BUDILNIK_SCREENSHOTS")
        if shots:
            os.makedirs(shots, exist_ok=True)
            desktop.screenshot(os.path.join(shots, f"form2-{screen}-scale{scale}.png"))
        x, y, w, h = landed
        width, height = desktop.screen
        if slack:
            # Wherever the rounding leaves the size, the frame ends where the
            # screen does.
            self.assertLessEqual(abs(w - expected[2]), slack, landed)
            self.assertLessEqual(abs(h - expected[3]), slack, landed)
            self.assertEqual(y, expected[1], landed)
            self.assertIn(x + w, (width - 1, width), landed)
        else:
            self.assertEqual(landed, expected)
        self.assertTrue(0 <= x and 0 <= y and x + w <= width and y + h <= height,
                        f"{(x, y, w, h)} inside {screen}")
        self.assertEqual(desktop.shown(program.pid), ["Form2"])


for _name in SCREENS:
    setattr(AlertOnScreens, f"test_{_name}", lambda self, name=_name: self.check(name))


if __name__ == "__main__":
    BINARY = program_under_test()
    unittest.main(verbosity=2)
