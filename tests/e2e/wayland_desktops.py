# SPDX-FileCopyrightText: 2026 The budilnik authors
# SPDX-License-Identifier: GPL-3.0-or-later
"""Wayland desktops headless, each with XWayland for the program: GNOME
Shell (43 on Debian 12, 48 on 13, 51 on sid) and sway. Each is a Desktop
whose X display is its XWayland, so the X readers (xwininfo, xprop,
xdotool) work as on Xvfb. stop() ends the compositor and everything it
started."""

import glob
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

from desktop import (HALF_A_MINUTE_BEFORE_MIDNIGHT, Desktop, Program, SoundCapture,
                     _group_members, wait_for)
from screensaver import as_unprivileged, unprivileged_folder


X11_SOCKETS = "/tmp/.X11-unix"
EXTENSION = "budilnik-tests@budilnik.github.io"
EXTENSION_JS = """
const Main = imports.ui.main;

function init() {}

function enable() {
    if (Main.layoutManager._startingUp)
        Main.layoutManager.connect('startup-complete', () => Main.overview.hide());
    else
        Main.overview.hide();
}

function disable() {}
"""
# GNOME Shell 45 and later load extensions as modules only.
EXTENSION_MODULE_JS = """
import * as Main from 'resource:///org/gnome/shell/ui/main.js';
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';

export default class LeaveOverview extends Extension {
    enable() {
        if (Main.layoutManager._startingUp)
            Main.layoutManager.connect('startup-complete', () => Main.overview.hide());
        else
            Main.overview.hide();
    }

    disable() {}
}
"""


def make_x11_sockets_folder():
    """The folder XWayland puts its socket in, which a compositor will not
    create: an X server that ran before made it; on a fresh boot none may
    have."""
    try:
        os.mkdir(X11_SOCKETS, 0o1777)
        os.chmod(X11_SOCKETS, 0o1777)  # whatever the umask
    except FileExistsError:
        pass


def gnome_shell_major():
    out = subprocess.run(["gnome-shell", "--version"], capture_output=True, text=True,
                         check=True).stdout
    return int(re.search(r"(\d+)", out).group(1))


class GnomeShell(Desktop):
    """gnome-shell --wayland --headless with a virtual monitor, in a session
    bus and a system bus of its own and a private home."""

    def __init__(self, screen="1280x800"):
        super().__init__(screen=screen)

    def _start(self, screen):
        root = self.folder.name
        home, runtime = os.path.join(root, "gnome-home"), os.path.join(root, "gnome-run")
        for folder in (home, runtime):
            os.mkdir(folder, 0o700)
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS")}
        env.update(HOME=home, XDG_RUNTIME_DIR=runtime, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_CACHE_HOME=os.path.join(home, ".cache"),
                   XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                   XDG_SESSION_TYPE="wayland", XDG_CURRENT_DESKTOP="GNOME",
                   DBUS_SYSTEM_BUS_ADDRESS=f"unix:path={runtime}/system_bus")
        # The system bus: gnome-shell asks it for logind, accounts, polkit,
        # and gets on without their answers.
        self._processes.start(["dbus-daemon", "--session", "--nofork",
                               f"--address={env['DBUS_SYSTEM_BUS_ADDRESS']}"], env=env)
        wait_for(lambda: os.path.exists(f"{runtime}/system_bus"), what="the system bus")
        # GNOME Shell starts in the overview, where no window has the
        # focus; an extension of the private home leaves it, as a person
        # does, once the shell is up. The settings go through dconf on the
        # shell's own session bus, before the shell reads them.
        extension = os.path.join(env["XDG_DATA_HOME"], "gnome-shell", "extensions", EXTENSION)
        os.makedirs(extension)
        major = gnome_shell_major()
        with open(os.path.join(extension, "metadata.json"), "w") as out:
            json.dump({"uuid": EXTENSION, "name": "budilnik tests", "shell-version": [str(major)],
                       "description": "Leaves the overview at start-up."}, out)
        with open(os.path.join(extension, "extension.js"), "w") as out:
            out.write(EXTENSION_MODULE_JS if major >= 45 else EXTENSION_JS)
        make_x11_sockets_folder()
        self.log = os.path.join(root, "gnome-shell.log")
        with open(self.log, "w") as out:
            self.shell = self._processes.start(
                ["dbus-run-session", "--", "sh", "-c",
                 f"gsettings set org.gnome.shell enabled-extensions \"['{EXTENSION}']\" && "
                 "gsettings set org.gnome.shell disable-extension-version-validation true && "
                 f'exec gnome-shell --wayland --headless --virtual-monitor {screen} '
                 "--wayland-display=wayland-budilnik"],
                env=env, stdout=out, stderr=subprocess.STDOUT)
        number = wait_for(self._x_display, timeout=60, what="XWayland's display",
                          describe=lambda: self._log(self.log))
        authority = wait_for(lambda: glob.glob(os.path.join(runtime, ".mutter-Xwaylandauth.*")),
                             what="XWayland's authority file")[0]
        self.display = ":" + number
        self.env = dict(os.environ, DISPLAY=self.display, XAUTHORITY=authority)
        self.env.pop("WAYLAND_DISPLAY", None)
        wait_for(lambda: self._running() and self.window_manager(), timeout=60,
                 what="mutter to manage XWayland's screen", describe=lambda: self._log(self.log))

    def _running(self):
        if self.shell.poll() is not None:
            raise RuntimeError(f"gnome-shell ended with {self.shell.returncode}: "
                               f"{self._log(self.log)}")
        return True

    def _x_display(self):
        self._running()
        found = re.search(r"Using public X11 display :(\d+)", self._log(self.log))
        return found.group(1) if found else None

    def stop(self):
        # gnome-shell removes XWayland's sockets and locks from /tmp as it
        # quits. Stopped with the rest of its group, it loses XWayland and
        # its bus first and dies leaving them: it is stopped first, alone.
        shell = getattr(self, "shell", None)
        for pid in _group_members(shell.pid) if shell else []:
            try:
                with open(f"/proc/{pid}/comm") as comm:
                    if comm.read().strip() != "gnome-shell":
                        continue
                os.kill(pid, signal.SIGTERM)
                wait_for(lambda: pid not in _group_members(shell.pid), timeout=10,
                         what="gnome-shell to quit")
            except (OSError, AssertionError):
                pass  # gone already, or ended with the rest below
        super().stop()


class Sway(Desktop):
    """sway on its headless backend with XWayland, as an unprivileged user
    (it refuses root), with the given lines added to its configuration.
    The X display lets root's clients in, so the program and the X readers
    run as the test does."""

    def __init__(self, config=""):
        self.config = config
        super().__init__()

    def _start(self, screen):
        self.runtime = unprivileged_folder("budilnik-sway-")
        config = os.path.join(self.runtime, "config")
        ready = os.path.join(self.runtime, "display")
        with open(config, "w") as out:
            # Started once XWayland's display is named, it writes the name
            # down and lets root in.
            out.write("xwayland enable\n"
                      f"output HEADLESS-1 resolution {screen}\n"
                      f"exec sh -c 'xhost +si:localuser:root && echo $DISPLAY > {ready}'\n"
                      + self.config + "\n")
        os.chmod(config, 0o644)
        self.sway_env = {"PATH": "/usr/bin:/bin", "HOME": self.runtime,
                         "XDG_RUNTIME_DIR": self.runtime, "WLR_BACKENDS": "headless",
                         "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman"}
        self.log = os.path.join(tempfile.gettempdir(), os.path.basename(self.runtime) + ".log")
        with open(self.log, "w") as out:
            self.sway = self._processes.start(as_unprivileged(["sway", "-c", config]),
                                              env=self.sway_env, stdout=out,
                                              stderr=subprocess.STDOUT)

        def display():
            if self.sway.poll() is not None:
                raise RuntimeError(f"sway ended with {self.sway.returncode}: {self._log(self.log)}")
            try:
                with open(ready) as named:
                    return named.read().strip() or None
            except FileNotFoundError:
                return None
        self.display = wait_for(display, timeout=60, what="sway's XWayland",
                                describe=lambda: self._log(self.log))
        self.env = dict(os.environ, DISPLAY=self.display)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env.pop("XAUTHORITY", None)
        wait_for(lambda: self.run("xdpyinfo", check=False).returncode == 0,
                 what=f"display {self.display}")
        xtest_delivered(self.display)

    def swaymsg(self, *args):
        socket = glob.glob(os.path.join(self.runtime, "sway-ipc.*.sock"))[0]
        out = subprocess.run(as_unprivileged(["swaymsg", "-s", socket, *args]),
                             env=self.sway_env, capture_output=True, text=True, timeout=30,
                             check=True).stdout
        return json.loads(out)

    def tree_windows(self):
        """Every window in sway's tree, as swaymsg -t get_tree gives it."""
        found = []

        def walk(node):
            if node.get("type") in ("con", "floating_con") and node.get("window") is not None:
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(self.swaymsg("-t", "get_tree"))
        return found

    def stop(self):
        super().stop()
        if getattr(self, "runtime", None):
            shutil.rmtree(self.runtime, ignore_errors=True)
        if getattr(self, "log", None) and os.path.exists(self.log):
            os.remove(self.log)


def xtest_delivered(display):
    """Presses button 1 on the bare screen through XTEST until the X server
    has it down, and lets it go: XWayland 24.1 loses the first XTEST event
    it is given on sway 1.12 (setting up libei), which would otherwise be a
    test's first click."""
    from Xlib import X, display as xdisplay
    from Xlib.ext import xtest
    connection = xdisplay.Display(display)
    try:
        root = connection.screen().root

        def down():
            return bool(root.query_pointer().mask & X.Button1Mask)

        def press():
            xtest.fake_input(connection, X.ButtonPress, 1)
            connection.sync()
            deadline = time.monotonic() + 1.0
            while time.monotonic() < deadline:
                if down():
                    return True
                time.sleep(0.05)
            # Not seen: let it go in case it comes late, and press again.
            xtest.fake_input(connection, X.ButtonRelease, 1)
            connection.sync()
            return False
        wait_for(press, what="a press through XTEST to reach the X server")
        xtest.fake_input(connection, X.ButtonRelease, 1)
        connection.sync()
        wait_for(lambda: not down(), what="the button let go")
    finally:
        connection.close()


def start_on(test, desktop, binary):
    """The program on a desktop just started, half a minute before midnight,
    its chime captured; the program, the desktop and the capture are stopped
    at the test's end, even where this fails. Returns the capture, the
    program and its main window."""
    test.addCleanup(desktop.stop)
    capture = SoundCapture()
    test.addCleanup(capture.stop)
    program = Program(desktop, binary, faketime=HALF_A_MINUTE_BEFORE_MIDNIGHT, clock_file=True,
                      env=capture.env, accessible=False)
    test.addCleanup(program.stop)
    return capture, program, desktop.window(program.pid, "Form1", timeout=30)
