# SPDX-FileCopyrightText: 2026 The budilnik authors
# SPDX-License-Identifier: GPL-3.0-or-later
"""Screen savers on a test desktop: the X server's own, xscreensaver, and a
stand-in for the session's screen saver and notification services on the
test's session bus; and what runs as an unprivileged user, as xscreensaver
must to lock and sway to start at all."""

import json
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from desktop import wait_for
from processes import logged_calls, still_running

# The user that what refuses root runs as: there on every Debian system.
UNPRIVILEGED = "nobody"


def unprivileged_ids():
    entry = pwd.getpwnam(UNPRIVILEGED)
    return entry.pw_uid, entry.pw_gid


def as_unprivileged(argv):
    """argv run as UNPRIVILEGED, when the test runs as root (as in CI)."""
    if os.getuid() != 0:
        return list(argv)
    uid, gid = unprivileged_ids()
    return ["setpriv", f"--reuid={uid}", f"--regid={gid}", "--clear-groups", *argv]


def let_through(folder):
    """The folder and those above it that are root's (the test's sealed
    TMPDIR) let others pass through, and nothing more."""
    while folder != "/":
        status = os.stat(folder)
        if status.st_uid == 0 and not status.st_mode & 0o001:
            os.chmod(folder, status.st_mode | 0o001)
        folder = os.path.dirname(folder)


def unprivileged_folder(prefix):
    """A fresh folder that UNPRIVILEGED owns and can reach."""
    folder = tempfile.mkdtemp(prefix=prefix)
    if os.getuid() == 0:
        uid, gid = unprivileged_ids()
        os.chown(folder, uid, gid)
        let_through(os.path.dirname(folder))
    return folder


def x_saver_active(display):
    """Whether the X server's screen saver is on (MIT-SCREEN-SAVER)."""
    from Xlib import display as xdisplay
    connection = xdisplay.Display(display)
    try:
        return connection.screen().root.screensaver_query_info().state == 1
    finally:
        connection.close()


class XScreensaver:
    """xscreensaver 6 in blank mode on a desktop, locking if asked. It runs
    as UNPRIVILEGED: as root it never locks. That user cannot be
    authenticated, so its unlock dialog gives up at once; stop() ends it as
    an unlock would, and it takes its windows down."""

    def __init__(self, desktop, lock):
        self.desktop = desktop
        self.home = unprivileged_folder("budilnik-xscreensaver-")
        self.process = None
        try:
            with open(os.path.join(self.home, ".xscreensaver"), "w") as rc:
                rc.write(f"mode: blank\nlock: {lock}\nsplash: False\nfade: False\n"
                         "unfade: False\ntimeout: 0:30:00\n")
            if os.getuid() == 0:
                os.chown(os.path.join(self.home, ".xscreensaver"), *unprivileged_ids())
            self.env = {"PATH": "/usr/bin:/bin", "DISPLAY": desktop.display, "HOME": self.home}
            self.log = os.path.join(self.home, "log")
            with open(self.log, "w") as out:
                self.process = subprocess.Popen(
                    as_unprivileged(["xscreensaver", "-no-splash", "-verbose"]), env=self.env,
                    stdout=out, stderr=subprocess.STDOUT, start_new_session=True)
            wait_for(lambda: self._running() and self.status() is not None,
                     what="xscreensaver to answer", describe=self.messages)
        except BaseException:
            self.stop()
            raise

    def _running(self):
        if self.process.poll() is not None:
            raise AssertionError(f"xscreensaver ended with {self.process.returncode}: "
                                 f"{self.messages()}")
        return True

    def command(self, *args):
        return subprocess.run(as_unprivileged(["xscreensaver-command", *args]), env=self.env,
                              capture_output=True, text=True, timeout=30)

    def status(self):
        """"blanked", "locked" or "non-blanked", as xscreensaver-command
        -time says; None while it does not answer."""
        out = self.command("-time").stdout
        for state in ("non-blanked", "blanked", "locked"):
            if f"screen {state}" in out:
                return state
        return None

    def messages(self):
        with open(self.log, errors="replace") as log:
            return log.read()

    def dialogs(self):
        """How often the unlock dialog was started so far."""
        return self.messages().count("launched xscreensaver-auth --verbose")

    def stop(self):
        if self.process and self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
        self.process = None
        shutil.rmtree(self.home, ignore_errors=True)


STAND_IN = r'''
import json, sys
import dbus, dbus.service, dbus.mainloop.glib
from gi.repository import GLib

log_path, active_path, gnome_path = sys.argv[1], sys.argv[2], sys.argv[3]
options = json.loads(sys.argv[4])

def record(call, *args):
    with open(log_path, "a") as log:
        log.write(json.dumps([call, *args]) + "\n")

def active(path):
    with open(path) as flag:
        return flag.read().strip() == "1"

class ScreenSaver(dbus.service.Object):
    @dbus.service.method("org.freedesktop.ScreenSaver", out_signature="b")
    def GetActive(self):
        record("GetActive")
        return active(active_path)

    @dbus.service.method("org.freedesktop.ScreenSaver")
    def SimulateUserActivity(self):
        record("SimulateUserActivity")

class GnomeScreenSaver(dbus.service.Object):
    @dbus.service.method("org.gnome.ScreenSaver", out_signature="b")
    def GetActive(self):
        record("GnomeGetActive")
        return active(gnome_path)

class Notifications(dbus.service.Object):
    last = 0

    @dbus.service.method("org.freedesktop.Notifications", in_signature="susssasa{sv}i",
                         out_signature="u", async_callbacks=("reply", "error"))
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout, reply, error):
        Notifications.last += 1
        id = Notifications.last
        record("Notify", str(app), int(replaces), str(icon), str(summary), str(body),
               [str(a) for a in actions],
               {str(k): (int(v) if isinstance(v, (dbus.Byte, dbus.Int32, dbus.UInt32))
                         else str(v)) for k, v in hints.items()},
               int(timeout), type(hints.get("urgency")).__name__)

        def answer():
            record("answered", id)
            reply(dbus.UInt32(id))
            return False
        # A slow daemon answers late, each call after its own delay.
        if options["notify_delay"]:
            GLib.timeout_add(int(options["notify_delay"] * 1000), answer)
        else:
            answer()

    @dbus.service.method("org.freedesktop.Notifications", in_signature="u")
    def CloseNotification(self, id):
        record("CloseNotification", int(id))

    @dbus.service.method("org.freedesktop.Notifications", out_signature="as")
    def GetCapabilities(self):
        return options["capabilities"]

    @dbus.service.method("org.freedesktop.Notifications", out_signature="ssss")
    def GetServerInformation(self):
        return ["stand-in", "budilnik tests", "1", "1.2"]

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
names = [dbus.service.BusName(n, bus) for n in
         ("org.freedesktop.ScreenSaver", "org.gnome.ScreenSaver")]
ScreenSaver(bus, "/org/freedesktop/ScreenSaver")
GnomeScreenSaver(bus, "/org/gnome/ScreenSaver")
if options["notifications"]:
    names.append(dbus.service.BusName("org.freedesktop.Notifications", bus))
    Notifications(bus, "/org/freedesktop/Notifications")
record("ready")
GLib.MainLoop().run()
'''


class SessionStandIns:
    """Stand-ins for org.freedesktop.ScreenSaver, org.gnome.ScreenSaver and
    the notification service on the test's session bus, recording each call.
    The screen savers report themselves active as given. The notification
    service has the capabilities given, and answers each Notify after
    notify_delay seconds (recording "answered" then); with notifications
    False, a real one may take its name."""

    def __init__(self, active=False, gnome_active=False, capabilities=("body",),
                 notify_delay=0, notifications=True):
        self.folder = tempfile.mkdtemp(prefix="budilnik-standins-")
        self.log = os.path.join(self.folder, "calls")
        self.flag = os.path.join(self.folder, "active")
        self.gnome_flag = os.path.join(self.folder, "gnome-active")
        self.process = None
        try:
            self._write(self.flag, active)
            self._write(self.gnome_flag, gnome_active)
            with open(os.path.join(self.folder, "stderr"), "w") as err:
                options = {"capabilities": list(capabilities), "notify_delay": notify_delay,
                           "notifications": notifications}
                self.process = subprocess.Popen([sys.executable, "-c", STAND_IN, self.log,
                                                 self.flag, self.gnome_flag, json.dumps(options)],
                                                stderr=err, start_new_session=True)
            wait_for(lambda: self._running() and ["ready"] in self.calls(),
                     what="the stand-in services on the bus")
        except BaseException:
            self.stop()
            raise

    def _running(self):
        return still_running(self.process, os.path.join(self.folder, "stderr"), "the stand-ins")

    @staticmethod
    def _write(path, active):
        with open(path, "w") as flag:
            flag.write("1" if active else "0")

    def calls(self, name=None):
        """The calls so far, each [method, arguments...]."""
        return logged_calls(self.log, name)

    def stop(self):
        if self.process and self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            self.process.wait(10)
        self.process = None
        shutil.rmtree(self.folder, ignore_errors=True)


def processes_with_home(home):
    """The live processes whose environment has this HOME: what a program
    given that home started, detached or not."""
    wanted = b"HOME=" + os.fsencode(home)
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as environ:
                if wanted not in environ.read().split(b"\0"):
                    continue
            with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                argv = cmdline.read().split(b"\0")
        except OSError:
            continue
        found.append((int(entry), os.fsdecode(argv[0])))
    return found


def end_processes(found):
    for pid, _ in found:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    time.sleep(0.1)
