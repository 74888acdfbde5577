# SPDX-FileCopyrightText: 2026 The budilnik authors
# SPDX-License-Identifier: GPL-3.0-or-later
"""What the program asks of power management, from outside: its wake-up
timer as /proc shows it, a private system bus, and stand-ins for KDE's power
manager, the portal's and GNOME's inhibitors and logind, recording each
call. A stand-in may be silent: it takes every call and never answers."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile

from processes import _Processes, logged_calls, still_running
from waiting import wait_for

# CAP_WAKE_ALARM's bit in /proc/PID/status.
CAP_WAKE_ALARM = 35
# CLOCK_REALTIME_ALARM, as /proc/PID/fdinfo names a timerfd's clock.
CLOCK_REALTIME_ALARM = 8


def capable(pid="self"):
    """Whether the process has CAP_WAKE_ALARM in effect."""
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("CapEff:"):
                return bool(int(line.split()[1], 16) >> CAP_WAKE_ALARM & 1)
    return False


def without_wake_alarm(binary, folder):
    """A script that runs binary without CAP_WAKE_ALARM, as a desktop user
    on Debian 12 runs it: as root its bounding set loses it, as a user its
    ambient and inheritable sets. The process keeps the program's pid."""
    script = os.path.join(folder, "budilnik-without-wake-alarm")
    drop = ("--bounding-set=-wake_alarm" if os.getuid() == 0
            else "--inh-caps=-wake_alarm --ambient-caps=-wake_alarm")
    with open(script, "w") as out:
        out.write(f'#!/bin/sh\nexec setpriv {drop} "{os.path.abspath(binary)}" "$@"\n')
    os.chmod(script, 0o755)
    return script


def alarm_timers(pid):
    """The process's timerfds on CLOCK_REALTIME_ALARM, as /proc shows them:
    each a dict of the fdinfo's fields (it_value a pair of numbers)."""
    timers = []
    folder = f"/proc/{pid}/fdinfo"
    for fd in os.listdir(folder):
        try:
            with open(os.path.join(folder, fd)) as info:
                fields = dict(line.rstrip("\n").split(":", 1) for line in info if ":" in line)
        except OSError:
            continue
        fields = {k.strip(): v.strip() for k, v in fields.items()}
        if fields.get("clockid") == str(CLOCK_REALTIME_ALARM):
            value = fields["it_value"].strip("()").split(",")
            fields["it_value"] = (int(value[0]), int(value[1]))
            timers.append(fields)
    return timers


SYSTEM_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
  </policy>
</busconfig>
"""


class SystemBus:
    """A private bus in the system bus's place: address is what
    DBUS_SYSTEM_BUS_ADDRESS names it by."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="budilnik-system-bus-")
        self._processes = _Processes()
        try:
            socket = os.path.join(self.folder, "system_bus_socket")
            config = os.path.join(self.folder, "system.conf")
            with open(config, "w") as out:
                out.write(SYSTEM_BUS_CONFIG.format(socket=socket))
            self._processes.start(["dbus-daemon", "--nofork", f"--config-file={config}"])
            wait_for(lambda: os.path.exists(socket), what="the private system bus")
            self.address = f"unix:path={socket}"
        except BaseException:
            self.stop()
            raise

    def stop(self):
        self._processes.stop()
        shutil.rmtree(self.folder, ignore_errors=True)


STAND_IN = r'''
import json, os, sys
import dbus, dbus.service, dbus.mainloop.glib
from gi.repository import GLib

log_path, address, services, silent = sys.argv[1], sys.argv[2], sys.argv[3].split(","), sys.argv[4] == "silent"

def record(call, *args):
    with open(log_path, "a") as log:
        log.write(json.dumps([call, *args], ensure_ascii=False) + "\n")

def plain(value):
    if isinstance(value, dbus.Dictionary):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (dbus.String, dbus.ObjectPath)):
        return str(value)
    if isinstance(value, (dbus.Int32, dbus.UInt32, dbus.UInt64, dbus.Int64)):
        return int(value)
    return value

def reply(ok, name, args, value=None):
    """Records the call, and answers it unless silent."""
    record(name, *[plain(a) for a in args])
    if not silent:
        ok() if value is None else ok(value)

def method(interface, in_signature, out_signature=""):
    return dbus.service.method(interface, in_signature=in_signature,
                               out_signature=out_signature, async_callbacks=("ok", "err"))

KDE = "org.kde.Solid.PowerManagement"
class PowerDevil(dbus.service.Object):
    cookie = 40
    @method(KDE, "sot", "u")
    def scheduleWakeup(self, service, path, timestamp, ok, err):
        PowerDevil.cookie += 1
        reply(ok, "scheduleWakeup", (service, path, timestamp), PowerDevil.cookie)
    @method(KDE, "i")
    def clearWakeup(self, cookie, ok, err):
        reply(ok, "clearWakeup", (cookie,))

class Request(dbus.service.Object):
    def __init__(self, path):
        super().__init__(bus, path)
        self.path = path
    @method("org.freedesktop.portal.Request", "")
    def Close(self, ok, err):
        reply(ok, "Close", (self.path,))
        self.remove_from_connection()

class Portal(dbus.service.Object):
    requests = 0
    @method("org.freedesktop.portal.Inhibit", "sua{sv}", "o")
    def Inhibit(self, window, flags, options, ok, err):
        Portal.requests += 1
        path = f"/org/freedesktop/portal/desktop/request/1_1/t{Portal.requests}"
        Request(path)
        reply(ok, "Inhibit", (window, flags, options), dbus.ObjectPath(path))

GNOME = "org.gnome.SessionManager"
class Gnome(dbus.service.Object):
    cookie = 20
    @method(GNOME, "susu", "u")
    def Inhibit(self, app, xid, reason, flags, ok, err):
        Gnome.cookie += 1
        reply(ok, "Inhibit", (app, xid, reason, flags), Gnome.cookie)
    @method(GNOME, "u")
    def Uninhibit(self, cookie, ok, err):
        reply(ok, "Uninhibit", (cookie,))

FDO = "org.freedesktop.PowerManagement.Inhibit"
class Freedesktop(dbus.service.Object):
    cookie = 30
    @method(FDO, "ss", "u")
    def Inhibit(self, app, reason, ok, err):
        Freedesktop.cookie += 1
        reply(ok, "Inhibit", (app, reason), Freedesktop.cookie)
    @method(FDO, "u")
    def UnInhibit(self, cookie, ok, err):
        reply(ok, "UnInhibit", (cookie,))

class Logind(dbus.service.Object):
    held = 0
    @method("org.freedesktop.login1.Manager", "ssss", "h")
    def Inhibit(self, what, who, why, mode, ok, err):
        # As logind does: the caller gets one end of a pipe, and the
        # inhibitor ends when the last copy of it is closed.
        if silent:
            return reply(ok, "Inhibit", (what, who, why, mode))
        Logind.held += 1
        number = Logind.held
        ours, theirs = os.pipe()
        def closed(fd, condition):
            record("released", number)
            os.close(fd)
            return False
        GLib.io_add_watch(ours, GLib.IO_HUP | GLib.IO_ERR, closed)
        fd = dbus.types.UnixFd(theirs)
        os.close(theirs)
        reply(ok, "Inhibit", (what, who, why, mode), fd)

OBJECTS = {
    "powerdevil": (KDE, "/org/kde/Solid/PowerManagement", PowerDevil),
    "portal": ("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", Portal),
    "gnome": (GNOME, "/org/gnome/SessionManager", Gnome),
    "freedesktop": ("org.freedesktop.PowerManagement", "/org/freedesktop/PowerManagement/Inhibit",
                    Freedesktop),
    "logind": ("org.freedesktop.login1", "/org/freedesktop/login1", Logind),
}

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(address)
names = []
for service in services:
    name, path, kind = OBJECTS[service]
    names.append(dbus.service.BusName(name, bus))
    kind(bus, path)
record("ready")
GLib.MainLoop().run()
'''


class PowerStandIns:
    """Stand-ins for the named services (powerdevil, portal, gnome,
    freedesktop, logind) on the bus at address, recording each call; silent
    ones never answer. stop() takes them off the bus."""

    def __init__(self, address, services, silent=False):
        self.folder = tempfile.mkdtemp(prefix="budilnik-power-standins-")
        self.log = os.path.join(self.folder, "calls")
        self.process = None
        try:
            with open(os.path.join(self.folder, "stderr"), "w") as err:
                self.process = subprocess.Popen(
                    [sys.executable, "-c", STAND_IN, self.log, address, ",".join(services),
                     "silent" if silent else "answering"],
                    stderr=err, start_new_session=True)
            wait_for(lambda: self._running() and ["ready"] in self.calls(),
                     what=f"the stand-ins for {services} on the bus")
        except BaseException:
            self.stop()
            raise

    def _running(self):
        return still_running(self.process, os.path.join(self.folder, "stderr"), "the stand-ins")

    def calls(self, name=None):
        """The calls so far, each [method, arguments...]; "released" with
        the inhibitor's number when logind's was closed."""
        return logged_calls(self.log, name)

    def stop(self):
        if self.process and self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            self.process.wait(10)
        self.process = None

    def remove(self):
        self.stop()
        shutil.rmtree(self.folder, ignore_errors=True)
