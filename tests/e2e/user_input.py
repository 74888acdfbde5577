# SPDX-FileCopyrightText: 2026 The budilnik authors
# SPDX-License-Identifier: GPL-3.0-or-later
"""Input as a person gives it: keys through XTEST to the active window, as
a keyboard's do, and the pointer. A key sent to one window with `xdotool
--window` is synthetic, stays held in the server and auto-repeats into
whatever window has the focus next.

Input is a part of Desktop; Terminal and Typist are another program typed
into and a person typing on."""

import os
import threading
import time

from program import MESSAGE_FIELD
from waiting import wait_for


class Input:
    """What a person does on a Desktop with the keyboard and the mouse."""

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


    def terminal(self, x, y, columns=60, rows=12):
        """An xterm with its top-left corner at (x, y), managed by the window
        manager. What is typed into it goes to a file, not to a shell."""
        return Terminal(self, x, y, columns, rows)

    def typing(self, keys_per_second=8):
        """Types ordinary text, with spaces and Enters, into whatever window
        has the focus, until the returned Typist is stopped."""
        return Typist(self, keys_per_second)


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

