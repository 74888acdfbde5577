# SPDX-FileCopyrightText: 2026 The budilnik authors
# SPDX-License-Identifier: GPL-3.0-or-later
"""A private X desktop for driving the real program: Xvfb, openbox, the
accessibility bus, and the program under libfaketime.

Run the tests inside `dbus-run-session`, so the accessibility bus is theirs.
Desktop, Program and SoundCapture are context managers, and each stops what
it started even when its own start-up fails.

Keys go through XTEST to the active window, as a keyboard's do: a key sent
to one window with `xdotool --window` is synthetic, stays held in the
server and auto-repeats into whatever window has the focus next.
"""

import glob
import hashlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import wave

FAKETIME_LIB = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
APP_ID = "io.github.budilnik.budilnik"
# Clock settings for an alarm of 0:00 (OK with nothing pressed): armed at
# noon, hours before it however slowly the machine gets there, then the
# clock set to just before it (Program(clock_file=True), set_clock), so
# that its minute comes as the clock runs.
NOON = "@2026-12-17 12:00:00"
BEFORE_MIDNIGHT = "@2026-12-17 23:59:58"

# Points in the main window's client area (at scale 1): the up arrows of the
# hour and the minute, the message field and OK.
HOUR_UP = (264, 48)
MINUTE_UP = (280, 48)
MESSAGE_FIELD = (100, 270)
OK = (155, 308)


# How long a wait may take before it is a fault, not a slow machine: a
# loaded builder, or a sanitized build, starts and draws far slower.
DEADLINE = 30.0


def wait_for(predicate, timeout=DEADLINE, interval=0.05, what="condition", describe=None):
    """Polls predicate until it is true; describe() tells the state on failure."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what} "
                                 f"({describe() if describe else f'last: {value!r}'})")
        time.sleep(interval)


def holds(predicate, seconds, interval=0.1, what="condition", describe=None):
    """Asserts that predicate stays true for the whole time, polling it."""
    deadline = time.monotonic() + seconds
    while True:
        value = predicate()
        if not value:
            raise AssertionError(f"{what} stopped holding after "
                                 f"{seconds - (deadline - time.monotonic()):.1f} s "
                                 f"({describe() if describe else f'got {value!r}'})")
        if time.monotonic() > deadline:
            return value
        time.sleep(interval)


def _group_members(pgid):
    """The live (not zombie) processes of a process group."""
    members = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rpartition(")")[2].split()
        except OSError:
            continue
        if int(fields[2]) == pgid and fields[0] != "Z":
            members.append(int(entry))
    return members


def _wait_for_group(pgid, timeout=5.0):
    """Waits until the rest of a stopped process's group has ended too (a
    window manager under dbus-run-session still writes its caches as it
    ends), killing what is left after the timeout."""
    deadline = time.monotonic() + timeout
    while _group_members(pgid):
        if time.monotonic() > deadline:
            try:
                os.killpg(pgid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            return
        time.sleep(0.05)


def settled(value, quiet=1.0, timeout=DEADLINE, what="value"):
    """value() once it has stayed the same for `quiet` seconds: where a
    window ends up, say, however long the program and the window manager
    take to put it there."""
    last, since = value(), time.monotonic()
    deadline = since + timeout
    while time.monotonic() - since < quiet:
        if time.monotonic() > deadline:
            raise AssertionError(f"{what} never settled (last: {last!r})")
        time.sleep(0.1)
        now = value()
        if now != last:
            last, since = now, time.monotonic()
    return last


class _Processes:
    """Processes started in groups of their own, so stopping one ends what it
    spawned too (the accessibility bus launcher starts a bus and a registry)."""

    def __init__(self):
        self.processes = []

    def start(self, argv, env=None, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
              **kwargs):
        process = subprocess.Popen(argv, stdout=stdout, stderr=stderr, env=env,
                                   start_new_session=True, **kwargs)
        self.processes.append(process)
        return process

    def stop(self):
        while self.processes:
            process = self.processes.pop()
            try:
                os.killpg(process.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
            _wait_for_group(process.pid)


class Desktop:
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

    def terminal(self, x, y, columns=60, rows=12):
        """An xterm with its top-left corner at (x, y), managed by the window
        manager. What is typed into it goes to a file, not to a shell."""
        return Terminal(self, x, y, columns, rows)

    def typing(self, keys_per_second=8):
        """Types ordinary text, with spaces and Enters, into whatever window
        has the focus, until the returned Typist is stopped."""
        return Typist(self, keys_per_second)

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

    # Input, as a person gives it

    def activate(self, wid):
        """Makes the window the active one, the one real keys go to."""
        self.run("xdotool", "windowactivate", "--sync", str(wid))
        wait_for(lambda: self.run("xdotool", "getactivewindow", check=False).stdout.strip()
                 == str(wid), what=f"window {wid} to be active")

    def key(self, wid, *keys):
        self.activate(wid)
        self.run("xdotool", "key", "--delay", "60", *keys)

    def type(self, wid, text):
        self.give_keys(text)
        self.activate(wid)
        self.run("xdotool", "type", "--delay", "120", text)

    def give_keys(self, text):
        """Gives each letter of text that no key has a key of its own, as a
        person's keyboard layout has. Otherwise xdotool maps a spare key to
        the letter for one press and puts it back at once, and a program
        that reads the new map late, as on a loaded machine, finds the
        letter gone and drops it."""
        import ctypes
        x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDisplayKeycodes.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                         ctypes.POINTER(ctypes.c_int)]
        x11.XGetKeyboardMapping.restype = ctypes.POINTER(ctypes.c_ulong)
        x11.XGetKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int,
                                            ctypes.POINTER(ctypes.c_int)]
        x11.XChangeKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                               ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
        x11.XFree.argtypes = [ctypes.c_void_p]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        connection = x11.XOpenDisplay(self.display.encode())
        if not connection:
            raise OSError(f"cannot open display {self.display}")
        try:
            low, high = ctypes.c_int(), ctypes.c_int()
            x11.XDisplayKeycodes(connection, ctypes.byref(low), ctypes.byref(high))
            count, per = high.value - low.value + 1, ctypes.c_int()
            table = x11.XGetKeyboardMapping(connection, low.value, count, ctypes.byref(per))
            keys = [tuple(table[k * per.value:(k + 1) * per.value]) for k in range(count)]
            x11.XFree(table)
            present = {sym for key in keys for sym in key}
            free = [low.value + k for k, key in enumerate(keys) if not any(key)]
            # Letters beyond Latin-1 are the keysyms 0x1000000 + code point.
            wanted = sorted({0x1000000 + ord(c) for c in text if ord(c) > 0xFF} - present)
            if len(wanted) > len(free):
                raise RuntimeError(f"{len(wanted)} letters to give keys, {len(free)} keys free")
            for keycode, sym in zip(free, wanted):
                syms = (ctypes.c_ulong * per.value)(sym)
                x11.XChangeKeyboardMapping(connection, keycode, per.value, syms, 1)
            x11.XSync(connection, 0)
        finally:
            x11.XCloseDisplay(connection)

    def hold(self, wid, key, seconds):
        """Holds a key down, as a finger does: the server repeats it."""
        self.activate(wid)
        self.run("xdotool", "keydown", key)
        try:
            time.sleep(seconds)
        finally:
            self.run("xdotool", "keyup", key)

    def click(self, wid, x, y, repeat=1):
        # From outside first: a window mapped under a still pointer may
        # not yet know the pointer is there.
        self.run("xdotool", "mousemove", "0", "0")
        self.run("xdotool", "mousemove", "--sync", "--window", str(wid), str(x), str(y),
                 "click", "--repeat", str(repeat), "--delay", "40", "1")

    def type_message(self, wid, text):
        """Replaces the main window's message with text."""
        self.click(wid, *MESSAGE_FIELD)
        self.key(wid, "ctrl+a")
        self.type(wid, text)


class Terminal:
    """An xterm on a desktop; its lines of input end up in typed()."""

    def __init__(self, desktop, x, y, columns, rows):
        self.path = os.path.join(desktop.folder.name, f"terminal-{len(os.listdir(desktop.folder.name))}")
        home = self.path + ".home"
        os.mkdir(home, 0o700)
        env = dict(desktop.env, HOME=home, TERM="xterm")
        self.process = desktop._processes.start(
            ["xterm", "-T", "Terminal", "-geometry", f"{columns}x{rows}+{x}+{y}",
             "-e", "sh", "-c", 'exec cat > "$0"', self.path + ".typed"], env=env)
        self.wid = wait_for(lambda: self.process.poll() is not None or self._managed(desktop),
                            timeout=30, what="the terminal managed")
        if self.process.poll() is not None:
            raise RuntimeError(f"xterm ended with {self.process.returncode}")

    def _managed(self, desktop):
        found = desktop.run("xdotool", "search", "--all", "--onlyvisible", "--pid",
                            str(self.process.pid), "--name", "^Terminal$", check=False).stdout.split()
        managed = desktop.managed()
        return next((int(w) for w in found if int(w) in managed), None)

    def typed(self):
        """The lines typed into the terminal so far."""
        try:
            with open(self.path + ".typed", errors="replace") as typed:
                return typed.read()
        except FileNotFoundError:
            return ""


class Typist:
    """A person typing at a steady pace into the focused window, through
    XTEST, in a thread of its own. Each burst is a whole xdotool run, so
    stopping never leaves a key held down."""

    TEXT = "the alarm goes off while I type on\nand on, a line and then the next one\n"

    def __init__(self, desktop, keys_per_second):
        import threading
        self.desktop = desktop
        self.delay = round(1000 / keys_per_second)
        self.keys = 0
        self.failure = None
        self._stopping = threading.Event()
        self._thread = threading.Thread(target=self._type, daemon=True)
        self._thread.start()

    def _type(self):
        words = self.TEXT.replace("\n", "\n ").split(" ")
        i = 0
        try:
            while not self._stopping.is_set():
                # A second's worth at a time: a word or two and their space.
                burst = ""
                while len(burst) < 1000 // self.delay:
                    word = words[i % len(words)]
                    burst += word if word.endswith("\n") else word + " "
                    i += 1
                self.desktop.run("xdotool", "type", "--delay", str(self.delay), burst)
                self.keys += len(burst)
        except BaseException as error:  # reported by stop()
            self.failure = error

    def stop(self):
        """Stops after the burst under way; returns the keys typed."""
        self._stopping.set()
        self._thread.join(30)
        if self.failure:
            raise AssertionError(f"typing failed: {self.failure!r}")
        return self.keys

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self._stopping.set()
        self._thread.join(30)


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


def install_build(build, prefix, strip=False):
    """Installs a build tree into prefix with `cmake --install`, of the
    configuration under test (BUDILNIK_CONFIG) where the build has several.
    Returns prefix."""
    config = os.environ.get("BUDILNIK_CONFIG")
    subprocess.run(["cmake", "--install", build, "--prefix", prefix,
                    *(["--strip"] if strip else []), *(["--config", config] if config else [])],
                   check=True, capture_output=True)
    return prefix


def path_argument():
    """Takes the next command-line argument if it is a path, as CTest gives
    the build's program and folders; else None."""
    if len(sys.argv) > 1 and os.sep in sys.argv[1]:
        return sys.argv.pop(1)
    return None


def program_under_test():
    """The program the tests drive: the first argument, as CTest gives the
    build's, or else BUDILNIK_PROGRAM, an installed one (tests/e2e/run-installed)."""
    program = path_argument() or os.environ.get("BUDILNIK_PROGRAM")
    if not program:
        sys.exit(f"usage: {sys.argv[0]} PATH-TO-BUDILNIK [TEST]..., "
                 "or BUDILNIK_PROGRAM=PATH-TO-BUDILNIK in the environment")
    return program


def install_copy(program, prefix, build=None, strip=False):
    """The program under test installed once more in prefix, for a test that
    changes its files: the build folder installed there, or with no build,
    the installed program's own files copied (the program, share/budilnik
    and its icons). Returns prefix."""
    if build:
        return install_build(build, prefix, strip)
    source = os.path.dirname(os.path.dirname(os.path.realpath(program)))
    os.makedirs(os.path.join(prefix, "bin"))
    shutil.copy2(program, os.path.join(prefix, "bin", "budilnik"))
    shutil.copytree(os.path.join(source, "share", "budilnik"),
                    os.path.join(prefix, "share", "budilnik"))
    for icon in glob.glob(os.path.join(source, "share", "icons", "hicolor", "*", "apps",
                                       APP_ID + ".*")):
        copy = os.path.join(prefix, os.path.relpath(icon, source))
        os.makedirs(os.path.dirname(copy), exist_ok=True)
        shutil.copy2(icon, copy)
    return prefix


def alsa_base():
    """The ALSA configuration a test's own file goes after: the one the
    suite's sealing gives (ALSA's own, with nothing of the machine's), or
    ALSA's own as installed."""
    return os.environ.get("ALSA_CONFIG_PATH") or "/usr/share/alsa/alsa.conf"


def alsa_config(folder, capture=None):
    """An ALSA configuration that writes what is played to capture, or, with
    none, points at a sound card that does not exist. Returns the program's
    environment for it."""
    path = os.path.join(folder, "asound.conf")
    with open(path, "w") as config:
        if capture:
            config.write(f'pcm.!default {{ type file slave.pcm "null" format "raw" file "{capture}" }}\n')
        else:
            config.write("pcm.!default { type hw card 63 }\nctl.!default { type hw card 63 }\n")
    return {"CANBERRA_DRIVER": "alsa", "ALSA_CONFIG_PATH": f"{alsa_base()}:{path}"}


class SoundCapture:
    """Hears the program through ALSA's file plugin, one file per play.

    The plugin rewrites a plain file for each stream, so plays would
    overwrite each other. Given "|command" it pipes each stream to a new
    run of the command instead, which writes play-0.raw, play-1.raw, ..."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="budilnik-sound-")
        script = os.path.join(self.folder, "record")
        with open(script, "w") as out:
            # mkdir is atomic: two streams never share a number.
            out.write(f"""#!/bin/sh
unset LD_PRELOAD
n=0
while ! mkdir "{self.folder}/play-$n.d" 2>/dev/null; do n=$((n + 1)); done
exec cat > "{self.folder}/play-$n.raw"
""")
        os.chmod(script, 0o755)
        config = os.path.join(self.folder, "asound.conf")
        with open(config, "w") as out:
            out.write(f'pcm.!default {{ type file slave.pcm "null" format "raw" file "|{script}" }}\n')
        self.env = {"CANBERRA_DRIVER": "alsa",
                    "ALSA_CONFIG_PATH": f"{alsa_base()}:{config}"}

    def _paths(self):
        names = [n for n in os.listdir(self.folder) if n.startswith("play-") and n.endswith(".raw")]
        return [os.path.join(self.folder, n)
                for n in sorted(names, key=lambda n: int(n[len("play-"):-len(".raw")]))]

    def count(self):
        """How many streams were played so far."""
        return len(self._paths())

    def heard(self):
        """Whether any sample has been played yet."""
        return any(os.path.getsize(p) for p in self._paths())

    def plays(self):
        """The samples of each play, in order."""
        found = []
        for path in self._paths():
            with open(path, "rb") as play:
                found.append(play.read())
        return found

    def settled(self, quiet=1.0, timeout=DEADLINE):
        """The plays once no bytes have come for `quiet` seconds."""
        def sizes():
            return [os.path.getsize(p) for p in self._paths()]
        last, since = sizes(), time.monotonic()
        deadline = time.monotonic() + timeout
        while time.monotonic() - since < quiet:
            if time.monotonic() > deadline:
                raise AssertionError("the sound never stopped")
            time.sleep(0.05)
            now = sizes()
            if now != last:
                last, since = now, time.monotonic()
        return self.plays()

    def stop(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def wav_samples(path):
    with wave.open(path) as wav:
        return wav.readframes(wav.getnframes())


def digest(samples):
    """Length and hash of a play's bytes: plays compared this way fail with a
    short message, not a diff of a megabyte."""
    return len(samples), hashlib.sha256(samples).hexdigest()[:16]


def wav_data_size(path):
    return len(wav_samples(path))


class Program:
    """The real budilnik on a desktop, in a fresh home and working folder,
    with its clock set by libfaketime. Its standard output and error go to
    files of their own, readable at any time.

    With clock_file, the clock starts at faketime and set_clock() moves it
    while the program runs, as a machine resuming from suspend."""

    def __init__(self, desktop, binary, faketime=None, args=(), env=None, accessible=True,
                 clock_file=False):
        self.desktop = desktop
        self.process = None
        self.folder = tempfile.mkdtemp(prefix="budilnik-program-")
        try:
            self._start(binary, faketime, args, env or {}, accessible, clock_file)
        except BaseException:
            self.stop()
            raise

    def _start(self, binary, faketime, args, env, accessible, clock_file):
        self.home, self.cwd, self.runtime = (os.path.join(self.folder, n)
                                             for n in ("home", "cwd", "run"))
        for folder in (self.home, self.cwd, self.runtime):
            os.mkdir(folder, 0o700)
        environment = dict(self.desktop.env, HOME=self.home, XDG_RUNTIME_DIR=self.runtime,
                           LANG="ru_RU.UTF-8", LC_ALL="ru_RU.UTF-8", LANGUAGE="ru")
        # Its XDG folders are those of its home, so files_left() sees all
        # it writes.
        for name in ("XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                     "QT_QPA_PLATFORM"):
            environment.pop(name, None)
        if accessible:
            environment["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        # libfaketime is preloaded ahead of a sanitizer runtime.
        environment["ASAN_OPTIONS"] = ":".join(
            filter(None, [environment.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))
        if faketime:
            # Only the wall clock moves: shifted back by hours, a faked
            # monotonic clock would go below zero on a freshly booted machine,
            # and Qt's timers run on it. A suspended machine's monotonic clock
            # does not move either, so a step of the clock file is a resume.
            environment.update(LD_PRELOAD=FAKETIME_LIB, FAKETIME_DONT_FAKE_MONOTONIC="1")
            if clock_file:
                self.clock = os.path.join(self.folder, "clock")
                self.set_clock(faketime)
                environment.update(FAKETIME_TIMESTAMP_FILE=self.clock, FAKETIME_NO_CACHE="1")
            else:
                environment["FAKETIME"] = faketime
        environment.update(env)
        # A variable given as None is taken away.
        environment = {k: v for k, v in environment.items() if v is not None}
        self.stdout_path = os.path.join(self.folder, "stdout")
        self.stderr_path = os.path.join(self.folder, "stderr")
        with open(self.stdout_path, "w") as out, open(self.stderr_path, "w") as err:
            self.started = time.monotonic()
            self.process = subprocess.Popen([os.path.abspath(binary), *args], cwd=self.cwd,
                                            env=environment, stdout=out, stderr=err)
        self.pid = self.process.pid

    def set_clock(self, faketime):
        """Sets the program's clock, e.g. "@2026-12-18 08:30:00"."""
        temporary = self.clock + ".new"
        with open(temporary, "w") as out:
            out.write(faketime + "\n")
        os.replace(temporary, self.clock)

    def wait(self, timeout):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def stderr(self):
        with open(self.stderr_path, encoding="utf-8", errors="replace") as err:
            return err.read()

    def output(self):
        """Standard output, then standard error, so far."""
        with open(self.stdout_path, encoding="utf-8", errors="replace") as out:
            return out.read() + self.stderr()

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            if self.wait(5) is None:
                self.process.kill()
                self.process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

    def loaded(self, library):
        """Whether the program has mapped a library whose name contains this."""
        with open(f"/proc/{self.pid}/maps") as maps:
            return library in maps.read()

    def files_left(self):
        """Everything the program wrote to its home or working folder."""
        left = []
        for top in (self.home, self.cwd):
            for root, dirs, files in os.walk(top):
                left += [os.path.join(root, name) for name in dirs + files]
        return left


class Accessible:
    """The program as a screen reader sees it, through AT-SPI. It also finds
    hidden windows' contents: ask the Desktop what is shown."""

    def __init__(self, pid, timeout=DEADLINE):
        import pyatspi
        self.pyatspi = pyatspi
        self.pid = pid
        self.app = wait_for(self._find_app, timeout, interval=0.2, what="the program on AT-SPI")

    def _find_app(self):
        desktop = self.pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == self.pid and app.childCount:
                    return app
            except Exception:
                continue
        return None

    def nodes(self, root=None):
        """Every accessible below root (the application by default), afresh."""
        if root is None:
            self.app.clear_cache()
            root = self.app
        found = []
        for i in range(root.childCount):
            child = root.getChildAtIndex(i)
            if child is None:
                continue
            found.append(child)
            found += self.nodes(child)
        return found

    def find(self, role, name=None, root=None):
        return [n for n in self.nodes(root) if n.getRoleName() == role
                and (name is None or n.name == name)]

    def extents(self, node):
        e = node.queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS)
        return (e.x, e.y, e.width, e.height)

    def has_state(self, node, state):
        return node.getState().contains(getattr(self.pyatspi, "STATE_" + state.upper()))
