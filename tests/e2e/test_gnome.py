# SPDX-FileCopyrightText: 2026 The budilnik authors
# SPDX-License-Identifier: GPL-3.0-or-later
"""The program on GNOME Shell (43 or 48), headless, through XWayland: the
clock and the alert come back at the same place each time they are shown,
focused.
Usage: test_gnome.py PATH-TO-BUDILNIK [TEST]"""

import sys
import time
import unittest

from desktop import (ALERT_OK, HALF_A_MINUTE_BEFORE_MIDNIGHT, OK, THREE_SECONDS_BEFORE_MIDNIGHT,
                     holds, program_under_test, settled, wait_for)
from wayland_desktops import GnomeShell, start_on

BINARY = None
CYCLES = 3


class ShowCycles(unittest.TestCase):
    def test_windows_keep_their_place(self):
        desktop = GnomeShell()
        capture, program, main = start_on(self, desktop, BINARY)

        def place(wid):
            return settled(lambda: desktop.client_geometry(wid)[:2], what="the window's place")

        def focus():
            """The window mutter made active."""
            out = desktop.run("xprop", "-root", "_NET_ACTIVE_WINDOW", check=False).stdout
            return out.partition("#")[2].strip() or None

        def shown():
            return desktop.shown(program.pid)

        places = {"Form1": [place(main)], "Form2": []}
        focused = []
        for cycle in range(CYCLES):
            program.set_clock(HALF_A_MINUTE_BEFORE_MIDNIGHT)
            desktop.click(main, *OK)
            wait_for(lambda: shown() == [], what="every window hidden", describe=shown)
            program.set_clock(THREE_SECONDS_BEFORE_MIDNIGHT)
            alert = desktop.window(program.pid, "Form2")
            places["Form2"].append(place(alert))
            wait_for(lambda: focus() == hex(alert), what="the alert focused",
                     describe=lambda: f"focus {focus()}, alert {alert}")
            focused.append(True)
            holds(lambda: shown() == ["Form2"], 1.5, what="the alert shown", describe=shown)
            desktop.click(alert, *ALERT_OK)
            wait_for(lambda: shown() == ["Form1"], what="the clock back", describe=shown)
            places["Form1"].append(place(main))
            # Past the clock's guard, so its OK takes the next click.
            time.sleep(1.2)
        plays = len(capture.settled())
        print(f"GNOME Shell, XWayland: places {places}, alert focused {focused}, "
              f"plays {plays}", file=sys.stderr)
        for name, seen in places.items():
            self.assertEqual(seen, [seen[0]] * len(seen), f"{name}'s place over the showings")
        self.assertEqual(plays, CYCLES, "a chime for each alarm")


if __name__ == "__main__":
    BINARY = program_under_test()
    unittest.main(verbosity=2)
