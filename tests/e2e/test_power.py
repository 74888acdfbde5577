# SPDX-FileCopyrightText: 2026 The budilnik authors
# SPDX-License-Identifier: GPL-3.0-or-later
"""A sleeping computer does not lose the alarm. While armed: the kernel's
wake-up timer (a timerfd on CLOCK_REALTIME_ALARM, as /proc shows it), or
without CAP_WAKE_ALARM a wake-up scheduled with KDE's power manager, or
automatic suspend held off through the portal's or GNOME's inhibitor, with
one line on standard error; each cleared as the alarm rings and at the end.
While the alert is up: logind's inhibitor, released on OK, on a close, at
the end and after 5 minutes. Services that never answer or that leave the
bus change nothing else. All of them are stand-ins on the test's session
bus and on a private system bus.
Usage: test_power.py PATH-TO-BUDILNIK [TEST]"""

import os
import signal
import tempfile
import time
import unittest

from desktop import (ALERT_OK, HALF_A_MINUTE_BEFORE_MIDNIGHT, NOON, OK, THREE_SECONDS_BEFORE_MIDNIGHT,
                     Desktop, Program, holds, program_under_test, wait_for)
from powerservices import (PowerStandIns, SystemBus, alarm_timers, capable, without_wake_alarm)

BINARY = None
# The alarm is 0:00 (OK with nothing pressed) on the night after 17 December.
ALARM = time.mktime((2026, 12, 18, 0, 0, 0, 0, 0, -1))
REASON = "Сигнал в 0:00"
HELD_OFF = ("budilnik: the computer cannot be woken for the alarm (no CAP_WAKE_ALARM, "
            "no power manager): automatic suspend is held off until 0:00\n")
JUST_AFTER_MIDNIGHT = "@2026-12-18 00:00:01"
# Five minutes after the alarm, and a little more.
AFTER_THE_BOUND = "@2026-12-18 00:05:20"
# How long a state is watched to see that it holds.
A_WHILE = 2.0


class PowerTest(unittest.TestCase):
    def start(self, session=(), system=(), capability=True, silent=False, clock=NOON):
        """The program on a desktop, with stand-ins for the named services
        on the session bus and on a private system bus; without
        CAP_WAKE_ALARM unless capability."""
        self.folder = tempfile.TemporaryDirectory(prefix="budilnik-power-")
        self.addCleanup(self.folder.cleanup)
        self.system_bus = SystemBus()
        self.addCleanup(self.system_bus.stop)
        self.session = self.stand_ins(os.environ["DBUS_SESSION_BUS_ADDRESS"], session, silent)
        self.system = self.stand_ins(self.system_bus.address, system, silent)
        self.desktop = Desktop()
        self.addCleanup(self.desktop.stop)
        binary = BINARY if capability else without_wake_alarm(BINARY, self.folder.name)
        self.program = Program(self.desktop, binary, faketime=clock, clock_file=True,
                               env={"DBUS_SYSTEM_BUS_ADDRESS": self.system_bus.address})
        self.addCleanup(self.program.stop)
        self.main = self.desktop.window(self.program.pid, "Form1", timeout=30)
        self.assertEqual(capable(self.program.pid), capability, "CAP_WAKE_ALARM")

    def stand_ins(self, address, services, silent):
        if not services:
            return None
        stand_ins = PowerStandIns(address, services, silent)
        self.addCleanup(stand_ins.remove)
        return stand_ins

    def shown(self):
        return self.desktop.shown(self.program.pid)

    def arm(self):
        self.armed_at = time.monotonic()
        self.desktop.click(self.main, *OK)
        wait_for(lambda: self.shown() == [], what="every window hidden", describe=self.shown)
        self.hidden_at = time.monotonic()

    def fire(self, clock=THREE_SECONDS_BEFORE_MIDNIGHT):
        self.program.set_clock(clock)
        self.stepped = time.monotonic()
        alert = self.desktop.window(self.program.pid, "Form2", timeout=20)
        self.alert_seen = time.monotonic()
        # Past the alert's input guard, so OK and a close count.
        holds(lambda: self.shown() == ["Form2"], 1.5, what="the alert shown",
              describe=self.shown)
        return alert

    def acknowledge(self, alert):
        self.desktop.click(alert, *ALERT_OK)
        wait_for(lambda: self.shown() == ["Form1"], what="the clock back", describe=self.shown)

    def terminate(self):
        self.program.process.send_signal(signal.SIGTERM)
        self.assertEqual(self.program.wait(10), -signal.SIGTERM, "ended by the signal")

    def wake_line(self):
        return self.program.stderr(wake_line=True)

    @staticmethod
    def without_ready(stand_ins):
        return [c for c in stand_ins.calls() if c != ["ready"]]


class KernelTimer(PowerTest):
    def setUp(self):
        if not capable():
            self.skipTest("no CAP_WAKE_ALARM to give the program")

    def test_timer_set_while_armed_only(self):
        self.start(session=("powerdevil", "portal", "gnome"), system=("logind",))
        self.assertEqual(alarm_timers(self.program.pid), [], "a timer before arming")
        self.arm()
        timers = wait_for(lambda: alarm_timers(self.program.pid), what="the wake-up timer")
        since_start = time.monotonic() - self.program.started
        self.assertEqual(len(timers), 1, timers)
        # Absolute, and cancelled by a step of the clock (TFD_TIMER_ABSTIME,
        # TFD_TIMER_CANCEL_ON_SET); due at 0:00, twelve hours after noon.
        self.assertEqual(timers[0]["settime flags"], "03", timers[0])
        seconds = timers[0]["it_value"][0]
        print(f"armed at noon for 0:00: the timer is due in {seconds} s")
        self.assertLessEqual(seconds, 12 * 3600)
        self.assertGreaterEqual(seconds, 12 * 3600 - since_start - 2)
        holds(lambda: len(alarm_timers(self.program.pid)) == 1, A_WHILE, what="the timer set")
        self.assertEqual(self.without_ready(self.session), [], "the session's services asked")
        self.assertEqual(self.wake_line(), "")

        alert = self.fire()
        wait_for(lambda: alarm_timers(self.program.pid) == [], what="the timer gone at the alarm")
        inhibit = wait_for(lambda: self.system.calls("Inhibit"), what="logind asked")
        self.assertEqual(inhibit, [["Inhibit", "sleep:idle", "budilnik", REASON, "block"]])
        self.acknowledge(alert)
        holds(lambda: alarm_timers(self.program.pid) == [], A_WHILE, what="no timer after OK")
        self.assertEqual(self.without_ready(self.session), [], "the session's services asked")


class WithoutCapability(PowerTest):
    def test_power_manager_wakes_the_computer(self):
        self.start(session=("powerdevil", "portal"), capability=False)
        self.arm()
        scheduled = wait_for(lambda: self.session.calls("scheduleWakeup"),
                             what="the wake-up scheduled", describe=self.session.calls)
        _, service, path, timestamp = scheduled[0]
        self.assertTrue(service.startswith(":"), service)
        self.assertEqual((path, timestamp), ("/io/github/budilnik/Alarm", ALARM))
        self.assertEqual(alarm_timers(self.program.pid), [])
        holds(lambda: self.wake_line() == "", A_WHILE, what="nothing printed",
              describe=self.wake_line)
        self.fire()
        wait_for(lambda: self.session.calls("clearWakeup"), what="the wake-up cleared")
        self.assertEqual(self.without_ready(self.session),
                         [scheduled[0], ["clearWakeup", 41]])

    def test_power_manager_wake_up_cleared_at_the_end(self):
        self.start(session=("powerdevil",), capability=False)
        self.arm()
        wait_for(lambda: self.session.calls("scheduleWakeup"), what="the wake-up scheduled")
        self.terminate()
        self.assertEqual(self.session.calls("clearWakeup"), [["clearWakeup", 41]])

    def test_portal_holds_off_suspend(self):
        self.start(session=("portal", "gnome"), capability=False)
        self.arm()
        inhibit = wait_for(lambda: self.session.calls("Inhibit"), what="the portal asked")
        self.assertEqual(inhibit, [["Inhibit", "", 4, {"reason": REASON}]])
        wait_for(lambda: self.wake_line() == HELD_OFF, what="the one line",
                 describe=self.wake_line)
        holds(lambda: not self.session.calls("Close"), A_WHILE, what="held while armed")
        self.fire()
        wait_for(lambda: self.session.calls("Close"), what="the inhibitor released")
        self.assertEqual(self.without_ready(self.session),
                         [inhibit[0], ["Close", "/org/freedesktop/portal/desktop/request/1_1/t1"]])
        self.assertEqual(self.wake_line(), HELD_OFF)

    def test_gnome_holds_off_suspend(self):
        self.start(session=("gnome", "freedesktop"), capability=False)
        self.arm()
        inhibit = wait_for(lambda: self.session.calls("Inhibit"), what="GNOME asked")
        self.assertEqual(inhibit, [["Inhibit", "io.github.budilnik.budilnik", 0, REASON, 4]])
        wait_for(lambda: self.wake_line() == HELD_OFF, what="the one line",
                 describe=self.wake_line)
        self.fire()
        wait_for(lambda: self.session.calls("Uninhibit"), what="the inhibitor released")
        self.assertEqual(self.without_ready(self.session), [inhibit[0], ["Uninhibit", 21]])

    def test_freedesktop_inhibitor_released_at_the_end(self):
        self.start(session=("freedesktop",), capability=False)
        self.arm()
        inhibit = wait_for(lambda: self.session.calls("Inhibit"), what="the inhibitor asked")
        self.assertEqual(inhibit, [["Inhibit", "budilnik", REASON]])
        wait_for(lambda: self.wake_line() == HELD_OFF, what="the one line",
                 describe=self.wake_line)
        self.terminate()
        self.assertEqual(self.without_ready(self.session), [inhibit[0], ["UnInhibit", 31]])


class NothingBlocks(PowerTest):
    def test_services_that_never_answer(self):
        self.start(session=("powerdevil", "portal", "gnome"), system=("logind",),
                   capability=False, silent=True, clock=HALF_A_MINUTE_BEFORE_MIDNIGHT)
        self.arm()
        print(f"hidden {self.hidden_at - self.armed_at:.2f} s after OK")
        self.assertLess(self.hidden_at - self.armed_at, 4.5, "arming held up")
        wait_for(lambda: self.session.calls("scheduleWakeup"), what="the wake-up asked for")
        # Into the alarm's minute while the power manager is still waited
        # for: the next tick rings. Its period and a slow machine's drawing,
        # however long the services take: each is given 5 s before the next
        # is tried, 15 s in all.
        alert = self.fire(clock=JUST_AFTER_MIDNIGHT)
        late = self.alert_seen - self.stepped
        print(f"the alert {late:.2f} s after the clock reached the alarm")
        self.assertLess(late, 9.0, "the alert held up")
        wait_for(lambda: self.system.calls("Inhibit"), what="logind asked")
        self.acknowledge(alert)
        holds(lambda: self.shown() == ["Form1"] and self.program.process.poll() is None,
              A_WHILE, what="the clock shown")

    def test_services_that_leave_the_bus(self):
        self.start(session=("powerdevil",), system=("logind",), capability=False,
                   clock=HALF_A_MINUTE_BEFORE_MIDNIGHT)
        self.arm()
        wait_for(lambda: self.session.calls("scheduleWakeup"), what="the wake-up scheduled")
        self.session.stop()
        alert = self.fire()
        wait_for(lambda: self.system.calls("Inhibit"), what="logind asked")
        self.system.stop()
        holds(lambda: self.shown() == ["Form2"], A_WHILE, what="the alert shown")
        self.acknowledge(alert)
        holds(lambda: self.shown() == ["Form1"] and self.program.process.poll() is None,
              A_WHILE, what="the clock shown")
        self.assertEqual(self.program.lines(), [], self.program.stderr())


class KeptAwake(PowerTest):
    """logind's inhibitor from the alert's showing: its pipe's far end
    closes when the program lets it go."""

    def ring(self):
        self.start(system=("logind",), capability=capable(), clock=HALF_A_MINUTE_BEFORE_MIDNIGHT)
        self.arm()
        alert = self.fire()
        inhibit = wait_for(lambda: self.system.calls("Inhibit"), what="logind asked")
        self.assertEqual(inhibit, [["Inhibit", "sleep:idle", "budilnik", REASON, "block"]])
        holds(lambda: not self.system.calls("released"), A_WHILE, what="held while the alert is up")
        return alert

    def assert_released(self):
        wait_for(lambda: self.system.calls("released"), what="the inhibitor released",
                 describe=self.system.calls)
        self.assertEqual(self.system.calls("released"), [["released", 1]])

    def test_released_on_ok(self):
        self.acknowledge(self.ring())
        self.assert_released()

    def test_released_on_close(self):
        self.ring()
        self.desktop.close("Form2")
        wait_for(lambda: self.shown() == ["Form1"], what="the clock back", describe=self.shown)
        self.assert_released()

    def test_released_at_the_end(self):
        self.ring()
        self.program.process.send_signal(signal.SIGTERM)
        self.program.wait(10)
        self.assert_released()

    def test_released_after_five_minutes(self):
        self.ring()
        self.program.set_clock(AFTER_THE_BOUND)
        self.assert_released()
        self.assertEqual(self.shown(), ["Form2"])


if __name__ == "__main__":
    BINARY = program_under_test()
    unittest.main(verbosity=2)
