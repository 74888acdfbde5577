# SPDX-FileCopyrightText: 2026 The budilnik authors
# SPDX-License-Identifier: GPL-3.0-or-later
"""The program on sway, headless, through XWayland, with the alert refused
the focus by a no_focus rule: sway marks it urgent, from the ICCCM urgency
hint (its X window manager knows no _NET_WM_STATE_DEMANDS_ATTENTION), until
it is acknowledged.
Usage: test_sway.py PATH-TO-BUDILNIK [TEST]"""

import sys
import time
import unittest

from desktop import (ALERT_OK, HALF_A_MINUTE_BEFORE_MIDNIGHT, OK, THREE_SECONDS_BEFORE_MIDNIGHT,
                     holds, program_under_test, wait_for)
from wayland_desktops import Sway, start_on

BINARY = None
# The second showing comes after the alert was kept above and let go, which
# gives it a new X window.
SHOWINGS = 2


class RefusedFocus(unittest.TestCase):
    def test_alert_refused_the_focus_is_urgent(self):
        desktop = Sway(config='no_focus [title="^Form2$"]')
        capture, program, main = start_on(self, desktop, BINARY)

        def node(name):
            found = [n for n in desktop.tree_windows() if n.get("name") == name]
            return found[0] if found else None

        def shown():
            return desktop.shown(program.pid)

        wait_for(lambda: node("Form1") and node("Form1")["focused"], what="the clock focused",
                 describe=lambda: node("Form1"))
        for showing in range(SHOWINGS):
            program.set_clock(HALF_A_MINUTE_BEFORE_MIDNIGHT)
            desktop.click(main, *OK)
            wait_for(lambda: shown() == [], what="every window hidden", describe=shown)
            # Something else has the focus as the alarm fires: a terminal.
            terminal = desktop.terminal(40, 40)
            wait_for(lambda: node("Terminal") and node("Terminal")["focused"],
                     what="the terminal focused", describe=lambda: node("Terminal"))
            program.set_clock(THREE_SECONDS_BEFORE_MIDNIGHT)
            alert = desktop.window(program.pid, "Form2")
            describe = lambda: f"showing {showing + 1}, alert {node('Form2')}"
            wait_for(lambda: node("Form2") and node("Form2")["urgent"], what="the alert urgent",
                     describe=describe)
            holds(lambda: node("Form2")["urgent"] and not node("Form2")["focused"], 2.0,
                  what="the alert urgent, the focus refused", describe=describe)
            wait_for(lambda: capture.count() == showing + 1, what="the chime")
            print(f"sway, XWayland, no_focus, showing {showing + 1}: alert urgent "
                  f"{node('Form2')['urgent']}, focused {node('Form2')['focused']}, terminal "
                  f"focused {node('Terminal')['focused']}", file=sys.stderr)

            # Acknowledged, it is gone; the clock comes back, not urgent.
            desktop.click(alert, *ALERT_OK)
            wait_for(lambda: shown() == ["Form1"], what="the clock back", describe=shown)
            holds(lambda: node("Form2") is None and not node("Form1")["urgent"], 2.0,
                  what="nothing urgent after OK",
                  describe=lambda: f"{node('Form1')}, {node('Form2')}")
            terminal.process.terminate()
            wait_for(lambda: node("Terminal") is None, what="the terminal gone")
            # Past the clock's guard, so its OK takes the next click.
            time.sleep(1.2)
        self.assertEqual(len(capture.settled()), SHOWINGS, "a chime each showing")


if __name__ == "__main__":
    BINARY = program_under_test()
    unittest.main(verbosity=2)
