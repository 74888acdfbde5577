# SPDX-FileCopyrightText: 2026 The budilnik authors
# SPDX-License-Identifier: GPL-3.0-or-later
"""The alert reaches a person who stepped away: the X server's screen saver
goes off, xscreensaver wakes (and, locked, brings up its unlock dialog and
stays locked), the session's screen saver is told of activity, and a locked
session gets the message as a notification until OK, as typed, from a slow
notification server too, and with dunst as Debian installs it. With no
session bus, nothing is started in its place.
Usage: test_alert_wakes.py PATH-TO-BUDILNIK [TEST]"""

import json
import time
import unittest

from desktop import (ALERT_OK, HALF_A_MINUTE_BEFORE_MIDNIGHT, OK, THREE_SECONDS_BEFORE_MIDNIGHT,
                     Desktop, Program, SoundCapture, holds, program_under_test, wait_for)
from screensaver import (SessionStandIns, XScreensaver, end_processes, processes_with_home,
                         x_saver_active)

BINARY = None
# Armed for 0:00 with OK and nothing pressed, half a minute before midnight;
# the clock is then stepped to three seconds before, so the alarm fires a few
# seconds later. How soon after the alert a sleeping screen must be back.
WAKES_WITHIN = 3.0


class WakeTest(unittest.TestCase):
    def start(self, env=None, accessible=True):
        self.capture = SoundCapture()
        self.addCleanup(self.capture.stop)
        self.desktop = Desktop()
        self.addCleanup(self.desktop.stop)
        self.program = Program(self.desktop, BINARY, faketime=HALF_A_MINUTE_BEFORE_MIDNIGHT, clock_file=True,
                               env=dict(self.capture.env, **(env or {})), accessible=accessible)
        self.addCleanup(self.program.stop)
        self.main = self.desktop.window(self.program.pid, "Form1", timeout=20)

    def state(self):
        return self.desktop.shown(self.program.pid), self.capture.count()

    def arm(self):
        self.desktop.click(self.main, *OK)
        wait_for(lambda: self.state() == ([], 0), what="every window hidden",
                 describe=lambda: f"shown, plays: {self.state()}")

    def fire(self):
        """Steps the clock to the alarm; returns the alert once it is on the
        screen, and when it got there."""
        self.program.set_clock(THREE_SECONDS_BEFORE_MIDNIGHT)
        alert = self.desktop.window(self.program.pid, "Form2", timeout=20)
        return alert, time.monotonic()

    def focus(self):
        out = self.desktop.run("xdotool", "getwindowfocus", check=False).stdout.strip()
        return int(out) if out else None

    def acknowledge(self, alert):
        self.desktop.click(alert, *ALERT_OK)
        wait_for(lambda: self.state()[0] == ["Form1"], what="the clock back",
                 describe=lambda: f"shown, plays: {self.state()}")

    def run_alarm(self, message, **services):
        """The session's stand-ins as given, the alarm armed with the
        message and fired; returns the stand-ins and the alert."""
        services = SessionStandIns(**services)
        self.addCleanup(services.stop)
        self.start()
        self.desktop.type_message(self.main, message)
        self.arm()
        before = len(services.calls())
        alert, _ = self.fire()
        wait_for(lambda: services.calls("SimulateUserActivity"), timeout=WAKES_WITHIN,
                 what="activity told to the screen saver", describe=services.calls)
        wait_for(lambda: services.calls("GetActive") and services.calls("GnomeGetActive"),
                 what="both screen savers asked", describe=services.calls)
        holds(lambda: self.state()[0] == ["Form2"], 2.0, what="the alert shown")
        self.assertEqual(services.calls()[:before], [["ready"]], "no call before the alert")
        return services, alert

    def again(self):
        """After OK on the alert, the person arms the alarm again for the
        same minute, once the clock takes presses: it fires at the next tick.
        Returns the new alert."""
        holds(lambda: self.state()[0] == ["Form1"], 1.5, what="the clock back")
        self.desktop.click(self.main, *OK)
        return self.desktop.window(self.program.pid, "Form2", timeout=20)


class XServerSaver(WakeTest):
    def test_alert_turns_the_saver_off(self):
        self.start()
        self.arm()
        on = lambda: x_saver_active(self.desktop.display)
        self.desktop.run("xset", "s", "activate")
        wait_for(on, what="the screen saver on")
        # Nothing but the alert turns it off: armed, the program leaves it.
        holds(on, 2.0, what="the screen saver on while armed")
        alert, shown = self.fire()
        wait_for(lambda: not on(), timeout=WAKES_WITHIN, what="the screen saver off")
        print(f"saver off {time.monotonic() - shown:.2f} s after the alert was mapped")
        holds(lambda: self.state()[0] == ["Form2"], 2.0, what="the alert shown")


class XScreensaverWakes(WakeTest):
    def test_blanked_screen_is_woken(self):
        self.start()
        self.arm()
        saver = XScreensaver(self.desktop, lock=False)
        self.addCleanup(saver.stop)
        saver.command("-activate")
        wait_for(lambda: saver.status() == "blanked", what="xscreensaver blanked",
                 describe=saver.status)
        holds(lambda: saver.status() == "blanked", 2.0, what="blanked while armed")
        alert, shown = self.fire()
        wait_for(lambda: saver.status() == "non-blanked", timeout=WAKES_WITHIN,
                 what="xscreensaver woken", describe=saver.status)
        print(f"xscreensaver woken {time.monotonic() - shown:.2f} s after the alert")
        wait_for(lambda: self.focus() == alert, what="the alert focused",
                 describe=lambda: f"focus {self.focus()}, alert {alert}")
        self.assertEqual(self.desktop.stacking()[-1], alert, "the alert on top")

    def test_locked_screen_asks_to_unlock_and_stays_locked(self):
        self.start()
        self.arm()
        saver = XScreensaver(self.desktop, lock=True)
        self.addCleanup(saver.stop)
        saver.command("-lock")
        wait_for(lambda: saver.status() == "locked", what="xscreensaver locked",
                 describe=saver.status)
        holds(lambda: saver.status() == "locked" and saver.dialogs() == 0, 2.0,
              what="locked, with no unlock dialog, while armed")
        alert, shown = self.fire()
        wait_for(lambda: saver.dialogs() > 0, timeout=WAKES_WITHIN,
                 what="the unlock dialog", describe=saver.messages)
        holds(lambda: saver.status() == "locked", 3.0, what="the screen locked",
              describe=saver.status)
        # The person types into the unlock dialog, Enter last, and holds it
        # on as the screen unlocks: the repeats reach the alert. (The
        # test's user has no password to give, so the unlock is xscreensaver
        # ending, which takes the lock down as an unlock does.)
        self.desktop.run("xdotool", "type", "--delay", "120", "secret")
        self.desktop.run("xdotool", "keydown", "Return")
        try:
            time.sleep(1.0)
            saver.stop()
            time.sleep(1.5)
        finally:
            self.desktop.run("xdotool", "keyup", "Return")
        describe = lambda: (f"shown, plays: {self.state()}, focus {self.focus()}, alert {alert}, "
                            f"stacking {self.desktop.stacking()}")
        wait_for(lambda: self.focus() == alert, what="the alert focused after unlock",
                 describe=describe)
        holds(lambda: self.state() == (["Form2"], 1) and self.desktop.stacking()[-1] == alert
              and self.focus() == alert, 3.0,
              what="the alert shown, on top and focused after the unlock's Enter",
              describe=describe)
        self.acknowledge(alert)


# What a server that reads markup drops or takes for formatting.
MARKED_UP = "Call <Ivan> at 10 & bring 5<6 notes <b>молоко</b>"


class SessionScreenSaver(WakeTest):
    MESSAGE = "Пора вставать"

    def run_alarm(self, active, gnome_active=False, message=MESSAGE, **services):
        return super().run_alarm(message, active=active, gnome_active=gnome_active, **services)

    def test_locked_session_gets_a_notification_until_ok(self):
        services, alert = self.run_alarm(active=True)
        self.assert_notified_until_ok(services, alert)

    def test_locked_gnome_session_gets_a_notification_until_ok(self):
        # GNOME Shell's own screen saver interface says so, not the
        # freedesktop one.
        services, alert = self.run_alarm(active=False, gnome_active=True)
        self.assert_notified_until_ok(services, alert)

    def assert_notified_until_ok(self, services, alert):
        notices = wait_for(lambda: services.calls("Notify"), what="the notification")
        self.assertEqual(len(notices), 1, notices)
        _, app, replaces, icon, summary, body, actions, hints, timeout, urgency_type = notices[0]
        self.assertEqual((app, replaces, icon, body, actions, timeout),
                         ("budilnik", 0, "io.github.budilnik.budilnik", self.MESSAGE, [], 0))
        self.assertTrue(summary)
        self.assertEqual((hints.get("urgency"), urgency_type), (2, "Byte"), "critical urgency")
        self.assertEqual(services.calls("CloseNotification"), [])
        self.acknowledge(alert)
        wait_for(lambda: services.calls("CloseNotification"), what="the notification withdrawn")
        self.assertEqual(services.calls("CloseNotification"), [["CloseNotification", 1]])

    def test_markup_reading_server_gets_the_message_escaped(self):
        services, alert = self.run_alarm(active=True, message=MARKED_UP,
                                         capabilities=["body", "body-markup"])
        notices = wait_for(lambda: services.calls("Notify"), what="the notification")
        self.assertEqual(notices[0][5], "Call &lt;Ivan&gt; at 10 &amp; bring 5&lt;6 notes "
                                        "&lt;b&gt;молоко&lt;/b&gt;")
        self.acknowledge(alert)

    def test_plain_server_gets_the_message_as_typed(self):
        services, alert = self.run_alarm(active=True, message=MARKED_UP, capabilities=["body"])
        notices = wait_for(lambda: services.calls("Notify"), what="the notification")
        self.assertEqual(notices[0][5], MARKED_UP)
        self.acknowledge(alert)

    def test_unlocked_session_gets_the_window_alone(self):
        services, alert = self.run_alarm(active=False)
        holds(lambda: not services.calls("Notify"), 2.0, what="no notification",
              describe=services.calls)
        self.acknowledge(alert)
        holds(lambda: not services.calls("Notify") and not services.calls("CloseNotification"),
              1.0, what="nothing posted or withdrawn", describe=services.calls)


class SlowNotificationServer(WakeTest):
    """A notification server that answers Notify late: each showing still
    gets a notice of its own, and none stays up after its OK."""

    def closed(self, services):
        return [c[1] for c in services.calls("CloseNotification")]

    def test_a_second_showing_while_the_first_is_unanswered(self):
        # The alarm fires again in its own minute before the first answer
        # comes: acknowledging and arming again takes at least 2.5 s (two
        # guards and a tick), so the answer comes 15 s late.
        services, alert = self.run_alarm("Пора", active=True, notify_delay=15)
        wait_for(lambda: services.calls("Notify"), what="the first notice asked for")
        self.acknowledge(alert)
        alert = self.again()
        wait_for(lambda: len(services.calls("Notify")) == 2, what="the second showing's notice",
                 describe=services.calls)
        self.assertEqual(services.calls("answered"), [], "asked for before the first answer")
        # The first answer belongs to an acknowledged showing: withdrawn at
        # once. The second stays while its alert is up.
        wait_for(lambda: self.closed(services) == [1], what="the first notice withdrawn",
                 describe=services.calls)
        wait_for(lambda: services.calls("answered") == [["answered", 1], ["answered", 2]],
                 what="the second answer", describe=services.calls)
        holds(lambda: self.closed(services) == [1], 1.0, what="the second notice up",
              describe=services.calls)
        self.acknowledge(alert)
        wait_for(lambda: self.closed(services) == [1, 2], what="the second notice withdrawn",
                 describe=services.calls)

    def test_an_answer_after_half_a_minute(self):
        # Longer than QtDBus's 25 s default timeout.
        services, alert = self.run_alarm("Пора", active=True, notify_delay=30)
        wait_for(lambda: services.calls("Notify"), what="the notice asked for")
        self.acknowledge(alert)
        wait_for(lambda: services.calls("answered"), timeout=45, what="the answer",
                 describe=services.calls)
        wait_for(lambda: self.closed(services) == [1], what="the notice withdrawn as it came",
                 describe=services.calls)


class RealNotificationServer(WakeTest):
    """dunst as Debian installs it, with the screen saver a stand-in that
    says it is active."""

    def dunst_history(self):
        out = self.desktop.run("dunstctl", "history", check=False).stdout
        return json.loads(out)["data"][0] if out.strip() else []

    def test_dunst_shows_the_message_as_typed(self):
        import gi
        gi.require_version("Pango", "1.0")
        from gi.repository import GLib, Pango
        services = SessionStandIns(active=True, notifications=False)
        self.addCleanup(services.stop)
        self.start()
        log = open(f"{self.desktop.folder.name}/dunst.log", "w")
        self.addCleanup(log.close)
        dunst = self.desktop.start(["dunst"], stdout=log, stderr=log)
        # Asked without starting it: the bus would start one of its own,
        # with no display.
        owned = lambda: "true" in self.desktop.run(
            "dbus-send", "--session", "--print-reply=literal", "--dest=org.freedesktop.DBus",
            "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
            "string:org.freedesktop.Notifications", check=False).stdout
        wait_for(lambda: dunst.poll() is not None or owned(), what="dunst on the bus")
        self.assertIsNone(dunst.poll(), "dunst running")
        self.desktop.type_message(self.main, MARKED_UP)
        self.arm()
        alert, _ = self.fire()
        displayed = lambda: self.desktop.run("dunstctl", "count", "displayed").stdout.strip()
        wait_for(lambda: displayed() == "1", what="the notice shown", describe=displayed)
        # Read, then Enter: the notice may cover OK.
        holds(lambda: self.state()[0] == ["Form2"], 1.5, what="the alert shown")
        self.desktop.key(alert, "Return")
        wait_for(lambda: self.state()[0] == ["Form1"], what="the clock back",
                 describe=lambda: f"shown, plays: {self.state()}")
        wait_for(lambda: displayed() == "0", what="the notice withdrawn", describe=displayed)
        history = self.dunst_history()
        self.assertEqual(len(history), 1, history)
        # dunst draws its message, summary and body, as Pango markup.
        message = history[0]["message"]["data"]
        try:
            _, _, shown, _ = Pango.parse_markup(message, -1, "\0")
        except GLib.GError as error:
            self.fail(f"dunst cannot read {message!r} as markup: {error}")
        self.assertEqual(shown, "budilnik\n" + MARKED_UP)


class NoSessionBus(WakeTest):
    def test_nothing_is_started_for_a_missing_bus(self):
        # No session bus named: the program, its accessibility included,
        # does without one, and leaves nothing running.
        self.start(env={"DBUS_SESSION_BUS_ADDRESS": None})
        self.arm()
        alert, _ = self.fire()
        wait_for(self.capture.heard, what="the chime")
        holds(lambda: self.state()[0] == ["Form2"], 1.5, what="the alert shown")
        self.acknowledge(alert)
        home = self.program.home
        self.program.process.terminate()
        self.program.wait(10)
        left = processes_with_home(home)
        self.addCleanup(end_processes, left)
        self.assertEqual(left, [], "processes left behind by the program")
        self.assertEqual(self.program.output(), "", "the program's output")


if __name__ == "__main__":
    BINARY = program_under_test()
    unittest.main(verbosity=2)
