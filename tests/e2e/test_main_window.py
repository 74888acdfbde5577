# SPDX-FileCopyrightText: 2026 The budilnik authors
# SPDX-License-Identifier: GPL-3.0-or-later
"""The real program's main window on an X desktop, read through AT-SPI and
the screen. Usage: test_main_window.py PATH-TO-BUDILNIK, or with the program
in BUDILNIK_PROGRAM."""

import os
import tempfile
import time
import unittest

from desktop import NOON, Accessible, Desktop, Program, program_under_test, settled, wait_for
from screensaver import let_through, unprivileged_ids

BINARY = None

# Where the form places its components, relative to the client area.
DESIGNED = {
    "Текущее время": (32, 24),
    "Сигнал": (192, 24),
    "Сообщение": (112, 240),
}


class MainWindow(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop()
        cls.addClassCleanup(cls.desktop.stop)
        # The last day of the year; the clock is set to just before midnight
        # once the start is checked, however long the start took. Qt options
        # on the command line must change nothing: -reverse would mirror it.
        cls.program = Program(cls.desktop, BINARY, faketime="@2026-12-31 23:50:00",
                              args=["-reverse", "-title", "Другое"], clock_file=True)
        cls.addClassCleanup(cls.program.stop)
        cls.wid = cls.desktop.window(cls.program.pid, "Form1")
        cls.a11y = Accessible(cls.program.pid)
        # Read once the window manager has framed the window and the program
        # has fitted it.
        cls.client = settled(lambda: cls.desktop.client_geometry(cls.wid),
                             what="the main window's client area")

    def relative(self, node):
        x, y, w, h = self.a11y.extents(node)
        return (x - self.client[0], y - self.client[1], w, h)

    def label(self, text):
        found = self.a11y.find("label", text)
        self.assertEqual(len(found), 1, f"label {text!r}")
        return found[0]

    def test_1_window_place_and_outer_size(self):
        wait_for(lambda: self.desktop.outer_geometry(self.wid) == (320, 78, 331, 372),
                 what="the main window at its place and size",
                 describe=lambda: f"at {self.desktop.outer_geometry(self.wid)}")

    def test_1_texts_and_places(self):
        for text, place in DESIGNED.items():
            self.assertEqual(self.relative(self.label(text))[:2], place, text)
        edit = self.a11y.find("text", "Сообщение")[0].queryText()
        self.assertEqual(edit.getText(0, -1), "Введите сообщение")
        self.assertEqual(edit.getSelection(0)[:2], (0, len("Введите сообщение")))
        self.assertEqual(len(self.a11y.find("push button", "OK")), 1)
        for name in ("Больше", "Меньше"):
            self.assertEqual(len(self.a11y.find("push button", name)), 2, name)

    def test_1_start_date(self):
        tabs = self.a11y.find("page tab list")[0]
        self.assertEqual(tabs.name, "Дек")
        names = [t.name for t in self.a11y.find("page tab", root=tabs)]
        self.assertEqual(names, "Янв Фев Мар Апр Май Июн Июл Авг Сен Окт Ноя Дек".split())
        year = self.a11y.find("spin button", "Год")[0]
        self.assertEqual(year.queryValue().currentValue, 2026)
        calendar = self.a11y.find("table", "Календарь")[0]
        selected = [c for c in self.a11y.find("table cell", root=calendar)
                    if self.a11y.has_state(c, "selected")]
        self.assertEqual(len(selected), 1)
        self.assertIn("31", selected[0].name)
        # Russian weekday names head the columns, Sunday first.
        headers = self.a11y.find("table column header", root=calendar)
        self.assertEqual(len(headers), 7)
        self.assertEqual(headers[0].name, "воскресенье")

    def test_2_colon_blinks_and_clock_crosses_midnight(self):
        # The colon sits at (80, 47) and is 7 x 34.
        x, y = self.client[0] + 81, self.client[1] + 52
        samples = []
        for _ in range(10):
            samples.append(self.desktop.mean_brightness(x, y, 5, 24))
            time.sleep(0.3)
        self.assertLess(min(samples), max(samples) - 0.05, samples)

        self.program.set_clock("@2026-12-31 23:59:57")
        wait_for(lambda: self.a11y.find("label", "00"), what="the minute 00")
        hour = [n for n in self.a11y.find("label") if self.relative(n)[:2] == (57, 48)]
        self.assertEqual([n.name for n in hour], ["0"])
        # Places are as designed: the -reverse option was not taken.
        minute = self.a11y.find("label", "00")[0]
        self.assertEqual(self.relative(minute), (87, 48, 31, 36))
        tabs = self.a11y.find("page tab list")[0]
        self.assertEqual(tabs.name, "Дек")

    def test_3_typing_replaces_the_message(self):
        self.desktop.type(self.wid, "Подъём")
        edit = self.a11y.find("text", "Сообщение")[0].queryText()
        wait_for(lambda: edit.getText(0, -1) == "Подъём", what="the typed message")

    def test_4_idle_program_has_not_loaded_the_sound_stack(self):
        self.assertFalse(self.program.loaded("libcanberra"))

    def test_9_closing_ends_with_code_0_and_leaves_nothing(self):
        self.desktop.close("Form1")
        self.assertEqual(self.program.wait(10), 0, self.program.output())
        self.assertEqual(self.program.files_left(), [])


class FakedClock(unittest.TestCase):
    def test_start_as_a_user_writes_nothing_in_its_home(self):
        # Under a faked clock that fakes file times too, fontconfig takes the
        # system's font caches for stale and writes its own: a user's into
        # its home. Root's would go to /var/cache/fontconfig, so a test run
        # as root runs the program as an ordinary user, off the test's bus.
        user, env = None, {}
        if os.getuid() == 0:
            user, env = unprivileged_ids(), {"DBUS_SESSION_BUS_ADDRESS": None}
            let_through(tempfile.gettempdir())
        with Desktop() as desktop, Program(desktop, BINARY, faketime=NOON, env=env,
                                           accessible=False, user=user) as program:
            desktop.window(program.pid, "Form1")
            # Its home is its own to write in.
            self.assertEqual(os.stat(program.home).st_uid, user[0] if user else os.getuid())
            desktop.close("Form1")
            self.assertEqual(program.wait(10), 0, program.output())
            self.assertEqual(program.files_left(), [])


if __name__ == "__main__":
    BINARY = program_under_test()
    unittest.main(verbosity=2)
