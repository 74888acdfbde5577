"""An alarm on the real program, set with the mouse and the keyboard, heard
through ALSA's file plugin. Usage: test_alarm.py PATH-TO-BUDILNIK [TEST]

Run one test per process: each gets a desktop of its own. (Under openbox, a
program started where an earlier one's withdrawn window had the same X id
may not get that window mapped.)"""

import os
import subprocess
import sys
import tempfile
import time
import unittest

from desktop import (HOUR_UP, MINUTE_UP, OK, Accessible, Desktop, Program, SoundCapture,
                     alsa_config, wait_for, wav_samples)

BINARY = None
TADA = os.path.join(os.path.dirname(__file__), "..", "..", "data", "tada.wav")


class Alarm(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.addCleanup(self.scratch.cleanup)

    def start(self, faketime, env, binary=None):
        self.desktop = Desktop()
        self.addCleanup(self.desktop.stop)
        program = Program(self.desktop, binary or BINARY, faketime=faketime, env=env)
        self.addCleanup(program.stop)
        wid = self.desktop.window(program.pid, "Form1")
        return program, wid, Accessible(program.pid)

    def capture(self):
        capture = SoundCapture()
        self.addCleanup(capture.stop)
        return capture

    def assert_chime_played(self, capture):
        """Played once and whole: the captured samples are exactly our chime's."""
        wait_for(capture.heard, timeout=15, what="the chime")
        self.assertEqual(capture.settled(), [wav_samples(TADA)])

    def visible(self, program):
        return self.desktop.windows(program.pid, "Form1") + self.desktop.windows(program.pid, "Form2")

    def test_alarm_with_message_and_sound(self):
        capture = self.capture()
        program, wid, a11y = self.start("@2026-12-18 07:44:45", capture.env)
        self.desktop.click(wid, *HOUR_UP, repeat=7)
        self.desktop.click(wid, *MINUTE_UP, repeat=45)
        wait_for(lambda: a11y.find("label", "07") and a11y.find("label", "45"),
                 what="the alarm panel echo")

        message = "Пора <b>вставать</b>"
        self.desktop.type_message(wid, message)
        self.desktop.click(wid, *OK)
        wait_for(lambda: not self.visible(program), what="every window hidden")
        self.assertEqual(capture.count(), 0)
        # Nothing of the sound stack is loaded before the first sound.
        self.assertFalse(program.loaded("libcanberra"))

        alert = self.desktop.window(program.pid, "Form2", timeout=40)
        self.assertEqual(self.desktop.outer_geometry(alert), (735, 155, 308, 137))
        self.assertEqual(self.desktop.windows(program.pid, "Form1"), [])
        wait_for(lambda: a11y.find("label", message), what="the message as typed")
        self.assertTrue(program.loaded("libcanberra"))

        self.assert_chime_played(capture)

        self.desktop.key(alert, "Return")
        main = self.desktop.window(program.pid, "Form1")
        self.assertEqual(self.desktop.windows(program.pid, "Form2"), [])
        self.assertEqual(main, wid)
        # The alarm panel keeps the time, and the clock is up to date.
        self.assertTrue(a11y.find("label", "07"))
        minute = wait_for(lambda: a11y.find("label", "45"), what="the clock")
        self.assertEqual(len(minute), 2)
        self.assertEqual(capture.count(), 1)

    def test_alert_without_any_playable_sound(self):
        # Straight after midnight, OK with nothing pressed arms 0:00.
        program, wid, a11y = self.start("@2026-12-18 00:00:05", alsa_config(self.scratch.name))
        self.desktop.click(wid, *OK)
        self.desktop.window(program.pid, "Form2", timeout=20)
        wait_for(lambda: a11y.find("label", "Введите сообщение"), what="the default message")
        self.assertTrue(program.loaded("libcanberra"))  # the sound was asked for

        # Closing the alert with its title-bar button brings the clock back.
        self.desktop.close("Form2")
        self.desktop.window(program.pid, "Form1")
        self.assertEqual(self.desktop.windows(program.pid, "Form2"), [])
        self.assertIsNone(program.process.poll())

    def test_installed_program_plays_its_own_chime(self):
        # Installed away from the build tree, the program finds the chime in
        # share/budilnik/sounds beside it.
        prefix = os.path.join(self.scratch.name, "prefix")
        subprocess.run(["cmake", "--install", os.path.dirname(BINARY), "--prefix", prefix],
                       check=True, capture_output=True)
        installed = os.path.join(prefix, "bin", "budilnik")
        self.assertTrue(os.path.isfile(os.path.join(prefix, "share", "budilnik", "sounds",
                                                    "tada.wav")))
        capture = self.capture()
        program, wid, _ = self.start("@2026-12-18 00:00:05", capture.env, installed)
        self.desktop.click(wid, *OK)
        self.desktop.window(program.pid, "Form2", timeout=20)
        self.assert_chime_played(capture)


if __name__ == "__main__":
    BINARY = sys.argv.pop(1)
    unittest.main(verbosity=2)
