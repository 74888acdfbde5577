# SPDX-FileCopyrightText: 2026 The budilnik authors
# SPDX-License-Identifier: GPL-3.0-or-later
"""The alert window on screens of several sizes and scales: whole on the
screen, at its designed size. Usage: test_alert_screens.py PATH-TO-BUDILNIK
AlertOnScreens.test_NAME, one per process (each gets a desktop of its own).
With BUDILNIK_SCREENSHOTS set to a folder, each test saves the screen there."""

import os
import sys
import tempfile
import unittest

from desktop import OK, Desktop, Program, alsa_config, holds

BINARY = None

# Screen, QT_SCALE_FACTOR, and where the alert's outer frame should be. At
# scale 1 the form is 308x137 outer: a 306x115 client area inside openbox's
# 1-px border and 20-px title bar. At scale 2 the client area doubles to
# 612x230 and the frame keeps its device size: 614x252. The designed place
# (735, 155) is (1470, 310) on the device at scale 2. Where the form would
# not fit, it moves left just enough: 1024 - 308 = 716. At scale 2 the
# client area starts on an even device pixel, so 1920 - 614 = 1306 cannot
# be had: the client area goes to 1306, its frame to 1305.
SCREENS = {
    "small": ("1024x768", 1, (716, 155, 308, 137)),
    "scaled": ("1920x1080", 2, (1305, 310, 614, 252)),
    "large": ("1280x1024", 1, (735, 155, 308, 137)),
}


class AlertOnScreens(unittest.TestCase):
    def check(self, name):
        screen, scale, expected = SCREENS[name]
        desktop = Desktop(screen=screen)
        self.addCleanup(desktop.stop)
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        env = dict(alsa_config(scratch.name), QT_SCALE_FACTOR=str(scale))
        program = Program(desktop, BINARY, faketime="@2026-12-18 00:00:05", env=env,
                          accessible=False)
        self.addCleanup(program.stop)
        main = desktop.window(program.pid, "Form1")
        desktop.click(main, OK[0] * scale, OK[1] * scale)  # nothing pressed: 0:00, now
        alert = desktop.window(program.pid, "Form2", timeout=10)

        # Where it landed, for good: the window manager does not move it on.
        landed = desktop.outer_geometry(alert)
        holds(lambda: desktop.outer_geometry(alert) == landed, 2.0,
              what=f"the alert staying at {landed}")
        shots = os.environ.get("BUDILNIK_SCREENSHOTS")
        if shots:
            os.makedirs(shots, exist_ok=True)
            desktop.screenshot(os.path.join(shots, f"form2-{screen}-scale{scale}.png"))
        self.assertEqual(landed, expected)
        x, y, w, h = landed
        width, height = desktop.screen
        self.assertTrue(0 <= x and 0 <= y and x + w <= width and y + h <= height,
                        f"{(x, y, w, h)} inside {screen}")
        self.assertEqual(desktop.shown(program.pid), ["Form2"])


for _name in SCREENS:
    setattr(AlertOnScreens, f"test_{_name}", lambda self, name=_name: self.check(name))


if __name__ == "__main__":
    BINARY = sys.argv.pop(1)
    unittest.main(verbosity=2)
