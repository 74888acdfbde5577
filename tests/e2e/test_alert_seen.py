# SPDX-FileCopyrightText: 2026 The budilnik authors
# SPDX-License-Identifier: GPL-3.0-or-later
"""The alert reaches the person: a screen reader gets it as an alert with
its message, a window manager that refuses it the focus still shows it
above the other windows, and typing in another program as the alarm fires
neither dismisses it unseen nor rings it again.
Usage: test_alert_seen.py PATH-TO-BUDILNIK [TEST]
The typing test runs under the window manager named in BUDILNIK_TEST_WM
(openbox by default; see Desktop.WINDOW_MANAGERS)."""

import os
import sys
import time

from cases import (CHIME, HALF_A_MINUTE_BEFORE_MIDNIGHT, THREE_SECONDS_BEFORE_MIDNIGHT,
                   AlarmCase, main)
from desktop import ALERT_OK, Accessible, digest, holds, wait_for, wav_samples

# The alert's designed place and outer size, and its OK in its client area.
ALERT = (735, 155, 308, 137)


class AlertTest(AlarmCase):
    def start(self, faketime, clock_file=False):
        self.listen()
        super().start(faketime, clock_file=clock_file, timeout=20)

    def terminal_over_the_alert(self):
        """An xterm over the alert's place, active, taking typed keys."""
        x, y, _, _ = ALERT
        terminal = self.desktop.terminal(x - 35, y - 25, columns=60, rows=14)
        self.desktop.activate(terminal.wid)
        tx, ty, tw, th = self.desktop.outer_geometry(terminal.wid)
        self.assertTrue(tx <= ALERT[0] and ty <= ALERT[1] and tx + tw >= ALERT[0] + ALERT[2]
                        and ty + th >= ALERT[1] + ALERT[3],
                        f"the terminal at {(tx, ty, tw, th)} covers the alert's place {ALERT}")
        return terminal

    def alert(self, timeout=20):
        """The alert once shown: mapped, and taken on by the window manager
        (mutter 48 takes a window on a moment after it is mapped)."""
        alert = self.desktop.window(self.program.pid, "Form2", timeout=timeout)
        wait_for(lambda: alert in self.desktop.managed(), what="the alert managed")
        return alert

    def stacked_above(self, window, other):
        """Whether window is stacked above other."""
        stacking = self.desktop.stacking()
        return (window in stacking and other in stacking
                and stacking.index(window) > stacking.index(other))

    def above(self, window, other):
        """Whether window is stacked above other, and kept there."""
        return self.stacked_above(window, other) and "ABOVE" in self.desktop.net_wm_state(window)


class AlertToAssistiveTechnology(AlertTest):
    @staticmethod
    def windows(a11y):
        """The program's top-level accessibles, read afresh."""
        a11y.app.clear_cache()
        return [a11y.app.getChildAtIndex(i) for i in range(a11y.app.childCount)]

    def test_alert_is_an_alert_with_its_message(self):
        self.start("@2026-12-18 00:00:05")
        a11y = Accessible(self.program.pid)
        message = "Пора вставать"
        self.desktop.type_message(self.main, message)
        wait_for(lambda: a11y.find("text", "Сообщение")
                 and a11y.find("text", "Сообщение")[0].queryText().getText(0, -1) == message,
                 what="the message typed")
        self.arm()
        self.alert()

        def alert_window():
            windows = [w for w in self.windows(a11y) if w.name == "Form2"]
            return windows[0] if windows and a11y.find("label", message, root=windows[0]) else None
        window = wait_for(alert_window, what="the alert's window with the message",
                          describe=lambda: [(w.name, w.getRoleName(), w.description)
                                            for w in self.windows(a11y)])
        # As a message box's window is: a screen reader reads an alert's
        # labels as it appears, and skips a filler as layout. Orca reads the
        # description too, so the message is not repeated there.
        self.assertTrue(a11y.has_role(window, "alert"), window.getRoleName())
        labels = [n.name for n in a11y.nodes(window) if a11y.has_role(n, "label")]
        self.assertEqual(labels, [message], "the alert's label keeps the message as its name")
        self.assertNotIn(message, window.description)
        # The clock is no alert, and says nothing of the message.
        main = [w for w in self.windows(a11y) if w.name == "Form1"]
        self.assertEqual(len(main), 1)
        self.assertFalse(a11y.has_role(main[0], "alert"))
        self.assertNotIn(message, main[0].description)


class AlertAbove(AlertTest):
    # kwin at its strictest refuses a new window the focus and maps it
    # below the active one.
    wm = "kwin_x11"
    kwinrc = "[Windows]\nFocusStealingPreventionLevel=4\n"

    def test_refused_alert_stays_above_until_acknowledged(self):
        self.start(HALF_A_MINUTE_BEFORE_MIDNIGHT, clock_file=True)
        self.arm()
        terminal = self.terminal_over_the_alert()
        self.program.set_clock(THREE_SECONDS_BEFORE_MIDNIGHT)
        alert = self.alert()
        alert_maps = self.desktop.watch_maps(alert)

        def seen():
            return (self.stacked_above(alert, terminal.wid)
                    and self.desktop.net_wm_state(alert) & {"DEMANDS_ATTENTION", "ABOVE"})
        describe = lambda: (f"stacking {[hex(w) for w in self.desktop.stacking()]}, alert "
                            f"{hex(alert)} {sorted(self.desktop.net_wm_state(alert))}, terminal "
                            f"{hex(terminal.wid)}, active {self.active()}")
        wait_for(seen, what="the alert above the terminal", describe=describe)
        holds(seen, 3.0, what="the alert above the terminal", describe=describe)
        # The window manager did refuse the focus: the terminal keeps it.
        self.assertEqual(self.active(), terminal.wid, describe())
        print(f"kwin, focus refused: {describe()}", file=sys.stderr)

        self.desktop.click(alert, *ALERT_OK)
        self.assert_clock_stays(alert_maps)
        for wid in (self.main, alert):
            self.assertNotIn("ABOVE", self.desktop.net_wm_state(wid),
                             f"window {hex(wid)} kept above after OK")
        print(f"after OK: clock {sorted(self.desktop.net_wm_state(self.main))}, "
              f"stacking {[hex(w) for w in self.desktop.stacking()]}", file=sys.stderr)

    def active(self):
        out = self.desktop.run("xdotool", "getactivewindow", check=False).stdout.strip()
        return int(out) if out else None


class TypingThrough(AlertTest):
    # A person types on in a terminal as the alarm fires: the keys that
    # reach the alert once it takes the focus are not meant for it.
    wm = os.environ.get("BUDILNIK_TEST_WM", "openbox")
    SHOWN_AFTER_CHIME = 12.0

    def focus(self):
        """The window that has the keyboard focus, where the keys go."""
        out = self.desktop.run("xdotool", "getwindowfocus", check=False).stdout.strip()
        return int(out) if out else None

    def test_typing_neither_dismisses_nor_rearms(self):
        self.start(HALF_A_MINUTE_BEFORE_MIDNIGHT, clock_file=True)
        self.arm()
        terminal = self.terminal_over_the_alert()
        typist = self.desktop.typing(keys_per_second=8)
        self.addCleanup(typist.stop)
        wait_for(terminal.typed, what="the typing to reach the terminal")
        self.program.set_clock(THREE_SECONDS_BEFORE_MIDNIGHT)

        alert = self.alert()
        appeared = time.monotonic()
        alert_maps = self.desktop.watch_maps(alert)
        # Sampled through the typing until 12 s after the chime starts.
        chimed, samples, gone, focused, kept_above = None, 0, None, False, True
        while chimed is None or time.monotonic() < chimed + self.SHOWN_AFTER_CHIME:
            shown, plays = self.state()
            samples += 1
            focused = focused or self.focus() == alert
            if not focused and time.monotonic() > appeared + 2:
                kept_above = kept_above and self.above(alert, terminal.wid)
            if chimed is None and self.sound.heard():
                chimed = time.monotonic()
            if shown != ["Form2"] or plays > 1:
                gone = (time.monotonic() - appeared, shown, plays)
                break
            if chimed is None and time.monotonic() > appeared + 15:
                break
            time.sleep(0.1)
        keys = typist.stop()
        held = f"{gone[0]:.2f}" if gone else f"{time.monotonic() - appeared:.2f}"
        print(f"{self.wm}: alert shown {held} s while typing, {samples} samples, "
              f"{keys} keys typed, the alert {'took' if focused else 'never took'} the focus, "
              f"its state {sorted(self.desktop.net_wm_state(alert))}", file=sys.stderr)
        self.assertIsNotNone(chimed, "the chime within 15 s of the alert")
        # These window managers give it the focus, and the typing reaches it.
        # On a loaded machine kwin may refuse it after all, as its
        # prevention compares the alert's time with the terminal's last key:
        # then the keys stay in the terminal, and the alert must stay above it.
        if not focused:
            self.assertEqual(self.wm, "kwin_x11", "the alert took the keyboard focus")
            self.assertTrue(kept_above, "an alert refused the focus stays above the terminal")
        self.assertIsNone(gone, "the alert stays shown while the typing goes on "
                                "(seconds shown, windows shown, plays)")
        self.assertEqual([digest(p) for p in self.sound.settled()], [digest(wav_samples(CHIME))],
                         "the chime, once and whole")
        print(f"{self.wm}: chimes {self.sound.count()}", file=sys.stderr)

        # After a pause, a deliberate Enter acknowledges; typing on leaves the
        # clock shown and not armed again.
        holds(lambda: self.state() == (["Form2"], 1), 2.0, what="the alert after the typing")
        self.desktop.key(alert, "Return")
        wait_for(lambda: self.state() == (["Form1"], 1), what="the clock back",
                 describe=lambda: f"shown, plays: {self.state()}")
        typing_on = self.desktop.typing(keys_per_second=8)
        self.addCleanup(typing_on.stop)
        holds(lambda: self.state() == (["Form1"], 1), 4.0, what="the clock while typing on",
              describe=lambda: f"shown, plays: {self.state()}")
        typing_on.stop()
        self.assert_clock_stays(alert_maps)


if __name__ == "__main__":
    main()
