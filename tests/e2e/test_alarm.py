# SPDX-FileCopyrightText: 2026 The budilnik authors
# SPDX-License-Identifier: GPL-3.0-or-later
"""An alarm on the real program, set with the mouse and the keyboard, heard
through ALSA's file plugin. Usage: test_alarm.py PATH-TO-BUDILNIK [TEST], or
BUDILNIK_PROGRAM=PATH-TO-BUDILNIK test_alarm.py [TEST]. The tests of an
installed copy install the build folder given in BUDILNIK_BUILD_DIR, or
with none copy the installed program.

Run one test per process: each gets a desktop of its own. (Under openbox, a
program started where an earlier one's withdrawn window had the same X id
may not get that window mapped.)"""

import os
import struct
import sys
import tempfile
import time

from cases import (BEFORE_MIDNIGHT, CHIME, HALF_A_MINUTE_BEFORE_MIDNIGHT, NOON,
                   THREE_SECONDS_BEFORE_MIDNIGHT, AlarmCase, main)
from desktop import (ALERT_OK, HOUR_UP, MINUTE_UP, OK, Accessible, alsa_config, digest, holds,
                     install_copy, wait_for, wav_samples)

THEME_ALARM = "/usr/share/sounds/freedesktop/stereo/alarm-clock-elapsed.oga"
# The tests arm the alarm while it is hours away, however slowly the machine
# gets there, check that nothing happens, and then set the clock to just
# before it: its minute comes as the clock runs.


def vorbis_pcm_size(path):
    """Bytes of 16-bit samples an Ogg Vorbis file decodes to: the last
    page's granule position is its length in frames."""
    with open(path, "rb") as ogg:
        data = ogg.read()
    pos, frames, channels = 0, 0, None
    while pos < len(data):
        if data[pos:pos + 4] != b"OggS":
            raise ValueError(f"{path}: not an Ogg page at {pos}")
        granule = struct.unpack_from("<q", data, pos + 6)[0]
        segments = data[pos + 27:pos + 27 + data[pos + 26]]
        body = pos + 27 + len(segments)
        if channels is None:  # the identification header: "\x01vorbis", version, channels
            channels = data[body + 11]
        if granule >= 0:
            frames = granule
        pos = body + sum(segments)
    return frames * channels * 2


class Alarm(AlarmCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.addCleanup(self.scratch.cleanup)

    def start(self, faketime, env=None, binary=None, clock_file=False):
        program, wid = super().start(faketime, env, binary, clock_file)
        return program, wid, Accessible(program.pid)

    def assert_armed(self, seconds=4.0):
        """Nothing is shown, and nothing heard, for an armed period and more."""
        expected = ([], 0 if self.sound else None)
        wait_for(lambda: self.state() == expected, what="every window hidden",
                 describe=self.describe)
        holds(lambda: self.state() == expected, seconds, what="the armed state",
              describe=self.describe)

    def alert(self, program):
        alert = self.desktop.window(program.pid, "Form2")
        self.assertEqual(self.desktop.shown(program.pid), ["Form2"])
        return alert, self.desktop.watch_maps(alert)

    def test_alarm_with_message_and_sound(self):
        capture = self.listen()
        program, wid, a11y = self.start("@2026-12-18 07:30:00", capture.env, clock_file=True)
        self.desktop.click(wid, *HOUR_UP, repeat=7)
        self.desktop.click(wid, *MINUTE_UP, repeat=45)
        wait_for(lambda: a11y.find("label", "07") and a11y.find("label", "45"),
                 what="the alarm panel echo")

        message = "Пора <b>вставать</b>"
        self.desktop.type_message(wid, message)
        self.desktop.click(wid, *OK)
        self.assert_armed()
        # Nothing of the sound stack is loaded before the first sound.
        self.assertFalse(program.loaded("libcanberra"))

        program.set_clock("@2026-12-18 07:44:58")
        alert, alert_maps = self.alert(program)
        # Its outer size is met once the window manager has told the frame.
        wait_for(lambda: self.desktop.outer_geometry(alert) == (735, 155, 308, 137),
                 what="the alert at its place and size",
                 describe=lambda: f"at {self.desktop.outer_geometry(alert)}")
        wait_for(lambda: a11y.find("label", message), what="the message as typed")

        self.assert_chime_played()
        # It played in a process of its own: the sound stack is not loaded
        # into the program, not even after the sound.
        for library in ("libcanberra", "libpulse", "libasound"):
            self.assertFalse(program.loaded(library), library)

        self.desktop.key(alert, "Return")
        self.assert_clock_stays(alert_maps)
        # The alarm panel keeps the time, and the clock is up to date.
        self.assertTrue(a11y.find("label", "07"))
        minute = wait_for(lambda: a11y.find("label", "45"), what="the clock")
        self.assertEqual(len(minute), 2)

    def test_held_enter_acknowledges_once(self):
        # A finger resting on Enter: the key repeats after the alert is gone,
        # onto the main window, whose OK must not arm the alarm again (it is
        # still the alarm minute, so it would fire 3 s later).
        capture = self.listen()
        program, wid, _ = self.start(NOON, capture.env, clock_file=True)
        self.desktop.click(wid, *OK)  # nothing pressed: 0:00
        self.assert_armed()
        program.set_clock(BEFORE_MIDNIGHT)
        alert, alert_maps = self.alert(program)
        self.assert_chime_played()

        self.desktop.hold(alert, "Return", 1.5)
        self.assert_clock_stays(alert_maps)

    def test_alarm_minute_jumped_over(self):
        # A laptop closed before its alarm and opened well after it: the
        # clock steps over the alarm minute while the program is armed.
        capture = self.listen()
        program, wid, a11y = self.start("@2026-12-18 06:30:00", capture.env, clock_file=True)
        self.desktop.click(wid, *HOUR_UP, repeat=7)
        self.desktop.click(wid, *MINUTE_UP, repeat=2)
        wait_for(lambda: a11y.find("label", "07") and a11y.find("label", "02"),
                 what="the alarm panel echo")
        self.desktop.click(wid, *OK)
        self.assert_armed()

        jumped = time.monotonic()
        program.set_clock("@2026-12-18 08:30:00")
        # The first armed tick after the jump rings, within the minute the
        # clock came to (checked below); how soon is for the benchmark.
        wait_for(capture.heard, interval=0.01, what="the chime after the jump")
        delay = time.monotonic() - jumped
        print(f"clock jump to the chime's first bytes: {delay:.3f} s", file=sys.stderr)
        alert, alert_maps = self.alert(program)
        self.assert_chime_played()

        self.desktop.key(alert, "Return")
        self.assert_clock_stays(alert_maps)
        self.assertTrue(a11y.find("label", "30"), "the clock after the jump")

    def test_alarms_in_a_row(self):
        # Twenty alarms in one run, each acknowledged by Enter or by a click
        # on OK, and armed again at once: each shows the alert once and plays
        # once, and the clock comes back each time.
        capture = self.listen()
        program, wid, _ = self.start(NOON, capture.env, clock_file=True)
        alarms = 20
        for alarm in range(alarms):
            program.set_clock(HALF_A_MINUTE_BEFORE_MIDNIGHT)
            self.desktop.click(wid, *OK)
            wait_for(lambda: self.state() == ([], alarm), what=f"alarm {alarm + 1} armed",
                     describe=self.describe)
            program.set_clock(THREE_SECONDS_BEFORE_MIDNIGHT)
            alert = self.desktop.window(program.pid, "Form2")
            wait_for(lambda: self.state() == (["Form2"], alarm + 1),
                     what=f"alarm {alarm + 1} shown and heard", describe=self.describe)
            # Held past the alert's guard, so the acknowledgement is taken.
            holds(lambda: self.state() == (["Form2"], alarm + 1), 1.5,
                  what=f"alarm {alarm + 1} shown", describe=self.describe)
            if alarm % 2:
                self.desktop.click(alert, *ALERT_OK)
            else:
                self.desktop.key(alert, "Return")
            # Held past the key guard, so the next OK is taken.
            holds(lambda: self.state() == (["Form1"], alarm + 1), 1.5,
                  what=f"the clock back alone after alarm {alarm + 1}", describe=self.describe)
        self.assertEqual(self.main_maps.count(), alarms, "the main window's showings")
        chime = digest(wav_samples(CHIME))
        self.assertEqual([digest(p) for p in self.sound.settled()], [chime] * alarms)
        self.assertEqual(program.lines(), [], program.stderr())
        self.desktop.close("Form1")
        self.assertEqual(program.wait(10), 0, program.output())

    def test_alert_without_any_playable_sound(self):
        # OK with nothing pressed arms 0:00.
        program, wid, a11y = self.start(NOON, alsa_config(self.scratch.name), clock_file=True)
        self.desktop.click(wid, *OK)
        self.assert_armed()
        program.set_clock(BEFORE_MIDNIGHT)
        _, alert_maps = self.alert(program)
        wait_for(lambda: a11y.find("label", "Введите сообщение"), what="the default message")
        # The sound was asked for, and failed: one line says so.
        wait_for(lambda: len(program.lines()) == 1, what="the one line",
                 describe=program.stderr)
        self.assertTrue(program.lines()[0].startswith('budilnik: cannot play "tada.wav"'),
                        program.stderr())

        # Closing the alert with its title-bar button brings the clock back,
        # once past its guard: a close inside it leaves the alert.
        holds(lambda: self.desktop.shown(program.pid) == ["Form2"], 1.5, what="the alert shown")
        self.desktop.close("Form2")
        self.assert_clock_stays(alert_maps)
        self.assertIsNone(program.process.poll())

    def install(self):
        """Installs the build as the README does, stripped, and of the
        configuration under test where the build has several; or copies the
        installed program under test."""
        return install_copy(self.binary, os.path.join(self.scratch.name, "prefix"),
                            os.environ.get("BUDILNIK_BUILD_DIR"), strip=True)

    def test_installed_program_plays_its_own_chime(self):
        # Installed away from the build tree, the program finds the chime in
        # share/budilnik/sounds beside it.
        prefix = self.install()
        installed = os.path.join(prefix, "bin", "budilnik")
        self.assertTrue(os.path.isfile(os.path.join(prefix, "share", "budilnik", "sounds",
                                                    "tada.wav")))
        capture = self.listen()
        program, wid, _ = self.start(NOON, capture.env, installed, clock_file=True)
        self.desktop.click(wid, *OK)
        program.set_clock(BEFORE_MIDNIGHT)
        self.desktop.window(program.pid, "Form2")
        self.assert_chime_played()

    def test_missing_chime_plays_the_theme_alarm_and_stores_nothing(self):
        prefix = self.install()
        os.remove(os.path.join(prefix, "share", "budilnik", "sounds", "tada.wav"))

        capture = self.listen()
        program, wid, _ = self.start(NOON, capture.env, os.path.join(prefix, "bin", "budilnik"),
                                     clock_file=True)
        self.desktop.click(wid, *OK)
        self.assert_armed()
        program.set_clock(BEFORE_MIDNIGHT)
        alert, alert_maps = self.alert(program)
        wait_for(capture.heard, what="a sound")
        plays = capture.settled()
        self.assertEqual(len(plays), 1)
        self.assertNotEqual(digest(plays[0]), digest(wav_samples(CHIME)))
        self.assertEqual(len(plays[0]), vorbis_pcm_size(THEME_ALARM), "the theme's alarm sound")
        self.assertTrue(any("tada.wav" in line for line in program.lines()),
                        f"no line naming tada.wav on stderr: {program.stderr()!r}")

        self.desktop.key(alert, "Return")
        self.assert_clock_stays(alert_maps)
        self.desktop.close("Form1")
        self.assertEqual(program.wait(10), 0, program.output())
        self.assertEqual(program.files_left(), [])


if __name__ == "__main__":
    main()
