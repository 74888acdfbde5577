# SPDX-FileCopyrightText: 2026 The budilnik authors
# SPDX-License-Identifier: GPL-3.0-or-later
"""The real program on Wayland desktops: weston's headless compositor beside
an X server, alone, or with XWayland. Usage: test_wayland.py PATH-TO-BUDILNIK
[TEST]

Where the user has not chosen a Qt platform, the program asks for X first:
its windows have designed places, and Wayland lets no client place them."""

import os
import re
import signal
import subprocess
import tempfile
import time
import unittest

from cases import BEFORE_MIDNIGHT, CHIME, NOON
from desktop import (Accessible, Desktop, Program, SoundCapture, digest, holds,
                     program_under_test, settled, wait_for, wav_samples)
from processes import remove_stale_display
from wayland_desktops import make_x11_sockets_folder

BINARY = None

# weston 10 frames an X window with a 6-px border and a 27-px title bar, and
# puts the frame where the window asked to be. It publishes no frame
# extents, so Qt cannot fit the frame into the form's size: the client area
# keeps the whole size. weston 14 publishes them, with its shadow's margin
# in them, and the program fits its outer size and place as under an X
# window manager.
WESTON_BORDER = 6
WESTON_TITLE = 27
# The forms' designed places and sizes.
FORM1 = (320, 78, 331, 372)
FORM2 = (735, 155, 308, 137)


def in_weston_frame(form):
    x, y, w, h = form
    return (x + WESTON_BORDER, y + WESTON_TITLE, w, h)


class Weston:
    """weston on its headless backend, in a runtime folder of its own, with
    XWayland if asked. stop() ends it and what it started (its shell, its
    keyboard, Xwayland)."""

    SOCKET = "wayland-budilnik"

    def __init__(self, xwayland=False):
        self.runtime = tempfile.TemporaryDirectory(prefix="budilnik-weston-")
        os.chmod(self.runtime.name, 0o700)
        self.log = os.path.join(self.runtime.name, "weston.log")
        self.env = {"XDG_RUNTIME_DIR": self.runtime.name, "WAYLAND_DISPLAY": self.SOCKET,
                    "XDG_SESSION_TYPE": "wayland"}
        argv = ["weston", "--backend=headless-backend.so", "--no-config",
                f"--socket={self.SOCKET}", f"--log={self.log}", "--width=1280", "--height=800"]
        if xwayland:
            argv.append("--xwayland")
            # weston ends if XWayland cannot put its socket there.
            make_x11_sockets_folder()
        # Xwayland's own messages go to weston's standard error.
        self.errors = open(os.path.join(self.runtime.name, "stderr"), "w")
        self.process = None
        try:
            self.process = subprocess.Popen(argv, env=dict(os.environ, **self.env),
                                            stdout=self.errors, stderr=subprocess.STDOUT,
                                            start_new_session=True)
            wait_for(lambda: self._running() and os.path.exists(
                os.path.join(self.runtime.name, self.SOCKET)), what="weston's socket")
            # weston takes a free X display number and says which in its log.
            self.display = wait_for(self._xwayland_display, what="XWayland's display") \
                if xwayland else None
        except BaseException:
            self.stop()
            raise

    def _running(self):
        if self.process.poll() is not None:
            raise AssertionError("weston ended: " + self.messages())
        return True

    def _xwayland_display(self):
        self._running()
        with open(self.log) as log:
            found = re.search(r"xserver listening on display (:\d+)", log.read())
        return found and found.group(1)

    def messages(self):
        text = ""
        for path in (self.log, self.errors.name):
            if os.path.exists(path):
                with open(path) as f:
                    text += f.read()
        return text

    def stop(self):
        if self.process is None:
            self.errors.close()
            self.runtime.cleanup()
            return
        # weston first: it ends Xwayland and removes its X socket and lock.
        self.process.terminate()
        try:
            self.process.wait(5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        # Then whatever of its group outlived it.
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        if getattr(self, "display", None):
            remove_stale_display(self.display)
        self.errors.close()
        self.runtime.cleanup()


class XWaylandDesktop(Desktop):
    """The X side of a weston with XWayland, with an AT-SPI registry, for the
    Desktop helpers that read windows; stop() ends them all."""

    def __init__(self):
        self.weston = None
        super().__init__()

    def _start(self, screen):
        self.weston = Weston(xwayland=True)
        self.display = self.weston.display
        self.env = dict(os.environ, DISPLAY=self.display, **self.weston.env)
        self.start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])

    def stop(self):
        try:
            super().stop()
        finally:
            if self.weston:
                self.weston.stop()


class PlatformChoice(unittest.TestCase):
    """An X server with a window manager, and weston beside it, as on a
    Wayland desktop that runs X programs."""

    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop()
        try:
            cls.weston = Weston()
        except BaseException:
            cls.desktop.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        try:
            cls.weston.stop()
        finally:
            cls.desktop.stop()

    def start(self, env, desktop=None):
        program = Program(desktop or self.desktop, BINARY, env=dict(self.weston.env, **env))
        self.addCleanup(program.stop)
        return program

    def x_windows(self, program):
        """Every X window of the program, mapped or not."""
        found = self.desktop.run("xdotool", "search", "--pid", str(program.pid), check=False)
        return [int(w) for w in found.stdout.split()]

    def test_unchosen_goes_to_x_at_its_place(self):
        program = self.start({})
        wid = self.desktop.window(program.pid, "Form1")
        wait_for(lambda: self.desktop.outer_geometry(wid) == FORM1, what="Form1 at its place",
                 describe=lambda: f"at {self.desktop.outer_geometry(wid)}")
        self.assertIn(wid, self.x_windows(program))
        time.sleep(3)
        self.assertEqual(self.desktop.windows(program.pid, "Form1"), [wid])
        self.assertEqual(self.desktop.outer_geometry(wid), FORM1)
        self.assertTrue(program.loaded("libqxcb"))
        self.assertFalse(program.loaded("libqwayland"))

    def assert_on_wayland(self, program, xcb_tried=False):
        a11y = Accessible(program.pid)
        wait_for(lambda: a11y.find("filler", "Form1"), what="Form1 on AT-SPI")
        wait_for(lambda: a11y.find("label", "Текущее время"), what="its labels")
        time.sleep(3)
        self.assertEqual(len(a11y.find("filler", "Form1")), 1)
        self.assertIsNone(program.process.poll())
        self.assertTrue(program.loaded("libqwayland"))
        if not xcb_tried:
            self.assertFalse(program.loaded("libqxcb"))

    def test_chosen_wayland_wins(self):
        program = self.start({"QT_QPA_PLATFORM": "wayland"})
        self.assert_on_wayland(program)
        self.assertEqual(self.x_windows(program), [])

    def test_a_desktop_without_x_gets_wayland(self):
        class NoX:
            env = {k: v for k, v in self.desktop.env.items() if k != "DISPLAY"}
        self.assert_on_wayland(self.start({}, NoX), xcb_tried=True)


class AlarmThroughXWayland(unittest.TestCase):
    """The alarm on weston with XWayland, the platform left to the program.

    Xwayland 22.1 under headless weston takes no XTEST input: the headless
    backend gives the seat no pointer or keyboard, a synthetic pointer
    motion crashes Xwayland (a segmentation fault), and synthetic keys and
    buttons reach no window. The buttons are pressed through AT-SPI
    instead, as an assistive tool presses them."""

    def setUp(self):
        self.desktop = XWaylandDesktop()
        self.addCleanup(self.desktop.stop)

    def shown(self, program):
        """Titles of the program's viewable windows."""
        return [name for name in ("Form1", "Form2") if self.desktop.windows(program.pid, name)]

    def press_ok(self, a11y, form):
        # The alert is an alert to assistive technology, the clock a filler.
        role = "alert" if form == "Form2" else "filler"
        window = wait_for(lambda: a11y.find(role, form), what=f"{form} on AT-SPI")[0]
        button = a11y.find("push button", "OK", root=window)[0]
        self.assertTrue(button.queryAction().doAction(0))

    def fitted(self, wid, form):
        """The client area a form asks for: its designed place and size less
        the frame's extents, where weston publishes them (weston 14 does, with
        its shadow's margin; weston 10 does not)."""
        supported = self.desktop.run("xprop", "-root", "_NET_SUPPORTED", check=False).stdout
        if "_NET_FRAME_EXTENTS" not in supported:
            return form

        def extents():
            out = self.desktop.run("xprop", "-id", str(wid), "_NET_FRAME_EXTENTS").stdout
            return "=" in out and tuple(int(v) for v in out.split("=")[1].split(","))
        left, right, top, bottom = wait_for(extents, what="the frame's extents")
        x, y, w, h = form
        return (x + left, y + top, w - left - right, h - top - bottom)

    def asked_place(self, wid):
        """The place and size the window asks the window manager for."""
        hints = self.desktop.run("xprop", "-id", str(wid), "WM_NORMAL_HINTS").stdout
        place = re.search(r"user specified location: (\d+), (\d+)", hints)
        size = re.search(r"user specified size: (\d+) by (\d+)", hints)
        return tuple(int(v) for v in place.groups() + size.groups())

    def test_alarm_at_midnight(self):
        capture = SoundCapture()
        self.addCleanup(capture.stop)
        # In the compositor's runtime folder, where its socket is.
        program = Program(self.desktop, BINARY, faketime=NOON, clock_file=True,
                          env=dict(self.desktop.weston.env, **capture.env))
        self.addCleanup(program.stop)
        main = self.desktop.window(program.pid, "Form1")
        self.assertTrue(program.loaded("libqxcb"))
        self.assertFalse(program.loaded("libqwayland"))
        # The program asks for its designed place and outer size, with the
        # frame weston says it has; weston frames the window at the place it
        # asked for first, and keeps it there.
        client = self.fitted(main, FORM1)
        wait_for(lambda: self.asked_place(main) == client, what="the designed place asked for",
                 describe=lambda: f"asked {self.asked_place(main)}")
        wait_for(lambda: self.desktop.client_geometry(main) == in_weston_frame(FORM1)[:2]
                 + client[2:], what="the main window at its place",
                 describe=lambda: f"at {self.desktop.client_geometry(main)}")
        a11y = Accessible(program.pid)

        # OK with nothing pressed arms 0:00, hours away; then the clock
        # comes to it.
        self.press_ok(a11y, "Form1")
        wait_for(lambda: self.shown(program) == [], what="every window hidden")
        self.assertEqual(capture.count(), 0)
        program.set_clock(BEFORE_MIDNIGHT)

        alert = self.desktop.window(program.pid, "Form2")
        # The alert asks for its place as the main window does, but weston
        # now and then frames a window shown later at the screen's corner
        # instead (about one run in twenty here), so its place is what the
        # program asks of X.
        client = self.fitted(alert, FORM2)
        wait_for(lambda: self.asked_place(alert) == client, what="the alert's place asked for",
                 describe=lambda: f"asked {self.asked_place(alert)}")
        wait_for(lambda: self.desktop.client_geometry(alert)[2:] == client[2:],
                 what="the alert's size",
                 describe=lambda: f"{self.desktop.client_geometry(alert)}")
        wait_for(lambda: a11y.find("label", "Введите сообщение"), what="the message")
        wait_for(capture.heard, what="the chime")
        self.assertEqual([digest(p) for p in capture.settled()], [digest(wav_samples(CHIME))])
        holds(lambda: self.shown(program) == ["Form2"] and capture.count() == 1, 3,
              what="the alert, its chime played once")

        self.press_ok(a11y, "Form2")
        self.assertEqual(self.desktop.window(program.pid, "Form1"), main)
        # Shown again, the window comes back where weston puts it: 32 px up
        # and left of its place here (weston's shadow margin; under openbox
        # it is back at its place). It stays there, once weston has put it.
        place = settled(lambda: self.desktop.client_geometry(main), what="the clock's place")
        holds(lambda: self.shown(program) == ["Form1"] and capture.count() == 1
              and self.desktop.client_geometry(main) == place
              and program.process.poll() is None, 7, what="the clock")
        # The clock shows 0:00; the alarm panel was never touched.
        self.assertEqual(len(a11y.find("label", "0")), 1)
        self.assertEqual(len(a11y.find("label", "00")), 1)


if __name__ == "__main__":
    BINARY = program_under_test()
    unittest.main(verbosity=2)
