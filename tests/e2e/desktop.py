# SPDX-FileCopyrightText: 2026 The budilnik authors
# SPDX-License-Identifier: GPL-3.0-or-later
"""A private X desktop for driving the real program: Xvfb, a window
manager (openbox, or one of Desktop.WINDOW_MANAGERS), the accessibility bus.

Run the tests inside `dbus-run-session`, so the accessibility bus is theirs.
Desktop, Program and SoundCapture are context managers, and each stops what
it started even when its own start-up fails.

Each concern has a module of its own: waiting (deadlines), processes,
user_input (keys and the pointer, a part of Desktop), program (the program
under test), sound, accessibility; cases has what the alarm tests share.
The tests import the first five's names from here."""

import os
import subprocess
import tempfile
import unittest

from processes import _Processes, remove_stale_display
from user_input import Input
from waiting import DEADLINE, wait_for

# Names for the tests, from one place.
from accessibility import Accessible  # noqa: F401
from processes import _group_members, _wait_for_group  # noqa: F401
from program import (ALERT_OK, APP_ID, BEFORE_MIDNIGHT, FAKETIME_LIB, HALF_A_MINUTE_BEFORE_MIDNIGHT,  # noqa
                     HOUR_UP, MESSAGE_FIELD, MINUTE_UP, NOON, OK, THREE_SECONDS_BEFORE_MIDNIGHT,
                     Program, install_build, install_copy, path_argument, program_under_test)
from sound import (SoundCapture, alsa_base, alsa_config, digest, wav_data_size,  # noqa: F401
                   wav_samples)
from user_input import Terminal, Typist  # noqa: F401
from waiting import holds, settled  # noqa: F401


class Desktop(Input):
    """Xvfb of the given screen size with openbox and an AT-SPI registry.

    wm names another window manager instead: one of WINDOW_MANAGERS, at its
    default settings; kwin_x11 reads kwinrc, the text of a kwinrc, if given."""

    # How Debian's window managers take over an X display, without a
    # compositor: the tests read the X window tree and stacking.
    WINDOW_MANAGERS = {
        "xfwm4": ["xfwm4", "--compositor=off", "--replace"],
        "kwin_x11": ["kwin_x11", "--replace"],
        "mutter": ["mutter", "--x11", "--replace"],
    }

    def __init__(self, screen="1280x800", wm="openbox", kwinrc=None):
        if wm == "mutter" and "--x11" not in subprocess.run(
                ["mutter", "--help"], capture_output=True, text=True).stdout:
            # mutter 51 is a Wayland compositor only.
            raise unittest.SkipTest("this mutter cannot manage an X display (no --x11)")
        self.screen = tuple(int(v) for v in screen.split("x"))
        self.wm, self.kwinrc = wm, kwinrc
        self._processes = _Processes()
        self.folder = tempfile.TemporaryDirectory(prefix="budilnik-desktop-")
        try:
            self._start(screen)
        except BaseException:
            self.stop()
            raise

    def _start(self, screen):
        read_fd, write_fd = os.pipe()
        # -noreset: the server resets whenever its last client leaves, and
        # the accessibility bus launcher leaves right after setting its root
        # window property, which a reset would drop; a client connecting
        # during the reset, often openbox, is turned away.
        self.xvfb_log = os.path.join(self.folder.name, "xvfb.log")
        try:
            with open(self.xvfb_log, "w") as log:
                xvfb = self._processes.start(["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
                                              f"{screen}x24", "-nolisten", "tcp", "-noreset"],
                                             stderr=log, pass_fds=(write_fd,))
        finally:
            os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError(f"Xvfb did not start: {self._log(self.xvfb_log)}")
        self.display = ":" + number
        self.env = dict(os.environ, DISPLAY=self.display)
        try:
            wait_for(lambda: xvfb.poll() is not None or self.run(
                "xdpyinfo", check=False).returncode == 0, what=f"display {self.display}")
        except AssertionError:
            raise RuntimeError(f"display {self.display} does not answer, Xvfb "
                               f"{'running' if xvfb.poll() is None else 'gone'}: "
                               f"{self._log(self.xvfb_log)}") from None
        if xvfb.poll() is not None:
            raise RuntimeError(f"Xvfb ended with {xvfb.returncode}: {self._log(self.xvfb_log)}")
        self.start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
        if self.wm != "openbox":
            self._start_window_manager()
            return
        # openbox claims the screen early in its start-up, and a window
        # mapped before the start-up ends may never be managed: wait for its
        # --startup command, which runs once it is done.
        ready = os.path.join(self.folder.name, "ready")
        log = os.path.join(self.folder.name, "openbox.log")
        with open(log, "w") as out:
            openbox = self.start(["openbox", "--sm-disable", "--startup", f"touch {ready}"],
                                 stdout=out, stderr=subprocess.STDOUT)
        wait_for(lambda: os.path.exists(ready) or openbox.poll() is not None,
                 what="the window manager")
        if not os.path.exists(ready):
            raise RuntimeError(f"openbox ended with {openbox.returncode}: {self._log(log)}; "
                               f"display {self.display} answers: "
                               f"{self.run('xdpyinfo', check=False).returncode == 0}; "
                               f"Xvfb: {self._log(self.xvfb_log)}")

    def _start_window_manager(self):
        """Starts self.wm in a session bus of its own with a private home:
        the helpers the bus starts for it (xfconfd, dconf, kglobalaccel)
        take their HOME from the bus, and kwin reads its kwinrc there."""
        argv = self.WINDOW_MANAGERS[self.wm]
        home = os.path.join(self.folder.name, "wm-home")
        env = dict(self.env, HOME=home, XDG_RUNTIME_DIR=os.path.join(self.folder.name, "wm-run"),
                   XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_CACHE_HOME=os.path.join(home, ".cache"),
                   XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                   QT_QPA_PLATFORM="xcb", KWIN_COMPOSE="N")
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        for folder in (env["XDG_RUNTIME_DIR"], env["XDG_CONFIG_HOME"]):
            os.makedirs(folder, 0o700)
        if self.kwinrc is not None:
            with open(os.path.join(env["XDG_CONFIG_HOME"], "kwinrc"), "w") as rc:
                rc.write(self.kwinrc)
        log = os.path.join(self.folder.name, f"{self.wm}.log")
        with open(log, "w") as out:
            wm = self._processes.start(["dbus-run-session", "--", *argv], env=env,
                                       stdout=out, stderr=subprocess.STDOUT)
        # A window manager announces itself once it manages the screen: a
        # check window named on the root, which names itself too.
        wait_for(lambda: wm.poll() is not None or self.window_manager(), timeout=60,
                 interval=0.1, what=f"{self.wm} to manage the screen",
                 describe=lambda: self._log(log))
        if wm.poll() is not None:
            raise RuntimeError(f"{self.wm} ended with {wm.returncode}: {self._log(log)}")

    def window_manager(self):
        """The running window manager's name, from _NET_SUPPORTING_WM_CHECK:
        a window named on the root that names itself too."""
        def check(*argv):
            out = self.run("xprop", *argv, "-notype", "_NET_SUPPORTING_WM_CHECK",
                           "_NET_WM_NAME", check=False).stdout
            fields = dict(line.replace(" = ", ":", 1).split(":", 1)
                          for line in out.splitlines() if ":" in line or " = " in line)
            wid = fields.get("_NET_SUPPORTING_WM_CHECK", "").partition("#")[2].strip()
            return wid, fields.get("_NET_WM_NAME", "").strip().strip('"')
        wid, _ = check("-root")
        if not wid:
            return None
        own, name = check("-id", wid)
        return (name or "unnamed") if own == wid else None

    def net_wm_state(self, wid):
        """The window's _NET_WM_STATE, as names without the prefix."""
        out = self.run("xprop", "-id", str(wid), "-notype", "_NET_WM_STATE", check=False).stdout
        _, _, states = out.partition("=")
        return {v.strip().removeprefix("_NET_WM_STATE_") for v in states.split(",") if v.strip()}

    def stacking(self):
        """The managed windows from bottom to top (_NET_CLIENT_LIST_STACKING)."""
        return self._root_windows("_NET_CLIENT_LIST_STACKING")

    def _root_windows(self, name):
        """The windows a list property of the root window names, in order."""
        out = self.run("xprop", "-root", "-notype", name, check=False).stdout
        _, _, ids = out.partition("#")
        return [int(v, 16) for v in ids.replace(",", " ").split()]

    @staticmethod
    def _log(path):
        with open(path, errors="replace") as log:
            return log.read().strip() or "no output"

    def start(self, argv, **kwargs):
        """Starts a helper on this desktop; stop() ends it."""
        return self._processes.start(argv, env=self.env, **kwargs)

    def stop(self):
        self._processes.stop()
        if getattr(self, "display", None):
            remove_stale_display(self.display)
        self.folder.cleanup()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

    def run(self, *argv, check=True):
        return subprocess.run(argv, env=self.env, capture_output=True, text=True, check=check,
                              timeout=30)

    # Windows

    def windows(self, pid, name):
        """The program's viewable windows of that title."""
        found = self.run("xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid),
                         "--name", f"^{name}$", check=False)
        return [int(w) for w in found.stdout.split()]

    def window(self, pid, name, timeout=DEADLINE):
        return wait_for(lambda: self.windows(pid, name), timeout, what=f"window {name}")[0]

    def managed(self):
        """The windows the window manager has taken on (_NET_CLIENT_LIST)."""
        return set(self._root_windows("_NET_CLIENT_LIST"))

    def forms(self, pid):
        """Each of the program's forms by title, with what it looks like on
        the screen: "shown" (mapped and managed), "hidden" (neither), or a
        state between them that a user would not expect."""
        found = self.run("xdotool", "search", "--all", "--pid", str(pid),
                         "--name", "^Form[0-9]+$", check=False)
        managed = self.managed()
        states = {}
        for wid in (int(w) for w in found.stdout.split()):
            info = self.run("xwininfo", "-id", str(wid), check=False).stdout
            if "Map State: IsViewable" in info:
                mapped = True
            elif "Map State:" in info:
                mapped = False
            else:
                continue  # gone meanwhile
            name = self.run("xdotool", "getwindowname", str(wid), check=False).stdout.strip()
            state = {(True, True): "shown", (False, False): "hidden",
                     (True, False): "mapped, not managed",
                     (False, True): "managed, not mapped"}[(mapped, wid in managed)]
            states[name] = state if name not in states else f"{states[name]}, {state}"
        return states

    def shown(self, pid):
        """Titles of the forms that are shown, and of those whose state is
        neither shown nor hidden, marked so."""
        return sorted(name if state == "shown" else f"{name}: {state}"
                      for name, state in self.forms(pid).items() if state != "hidden")

    def close(self, title):
        """Closes a window as its title-bar button does, once the window
        manager has taken it on."""
        wait_for(lambda: self.run("wmctrl", "-c", title, check=False).returncode == 0,
                 what=f"the window manager to close {title}")

    def client_geometry(self, wid):
        """The client area's absolute place and size, as the X server has it."""
        info = self.run("xwininfo", "-id", str(wid)).stdout
        fields = {}
        for line in info.splitlines():
            key, _, value = line.strip().partition(":")
            fields[key] = value.strip()
        return (int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"]),
                int(fields["Width"]), int(fields["Height"]))

    def outer_geometry(self, wid):
        """Place and size of the window with the window manager's frame."""
        out = self.run("xprop", "-id", str(wid), "_NET_FRAME_EXTENTS").stdout
        left, right, top, bottom = (int(v) for v in out.split("=")[1].split(","))
        x, y, w, h = self.client_geometry(wid)
        return (x - left, y - top, w + left + right, h + top + bottom)

    def mean_brightness(self, x, y, w, h):
        """Mean brightness (0 to 1) of a screen rectangle."""
        out = self.run("import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage",
                       "-colorspace", "gray", "-format", "%[fx:mean]", "info:").stdout
        return float(out)

    def screenshot(self, path):
        self.run("import", "-window", "root", path)

    def watch_maps(self, wid):
        """Counts the window's showings from now on: its MapNotify events."""
        return MapWatch(self, wid)


class MapWatch:
    """xev on one window; count() is how often it was mapped since."""

    def __init__(self, desktop, wid):
        self.log = os.path.join(desktop.folder.name, f"xev-{wid}.log")
        with open(self.log, "w") as log:
            desktop.start(["xev", "-id", str(wid), "-event", "structure", "-event", "property"],
                          stdout=log)
        # xev selects the events only once it runs: a property set from now
        # on shows it listens.
        def listening():
            desktop.run("xprop", "-id", str(wid), "-f", "BUDILNIK_TEST_PING", "8s",
                        "-set", "BUDILNIK_TEST_PING", "1")
            return "BUDILNIK_TEST_PING" in self._text()
        wait_for(listening, interval=0.1, what="xev to listen")

    def _text(self):
        with open(self.log) as log:
            return log.read()

    def count(self):
        return self._text().count("MapNotify event")

