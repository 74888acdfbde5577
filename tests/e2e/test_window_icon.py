# SPDX-FileCopyrightText: 2026 The budilnik authors
# SPDX-License-Identifier: GPL-3.0-or-later
"""The icon and class the real windows give the window manager, as a taskbar
reads them. Usage: test_window_icon.py PATH-TO-BUDILNIK BUILD-DIR [TEST], or
BUDILNIK_PROGRAM=PATH-TO-BUDILNIK test_window_icon.py [TEST] for an installed
program, whose files the installed-program case copies.

Run one test per process: each gets a desktop of its own."""

import configparser
import os
import shutil
import subprocess
import tempfile
import unittest

from cases import BEFORE_MIDNIGHT, NOON
from desktop import (APP_ID, OK, Desktop, Program, holds, install_copy,
                     path_argument, program_under_test, wait_for)

BINARY = None
BUILD_DIR = None
DATA = os.path.join(os.path.dirname(__file__), "..", "..", "data")
ICONS = os.path.join(DATA, "icons")
# Sizes a taskbar and a window switcher ask for most.
SMALL, LARGE = 16, 48


def rgba(png):
    """The pixels of a PNG, 4 bytes each, through imagemagick."""
    return subprocess.run(["convert", png, "-depth", "8", "RGBA:-"], check=True,
                          capture_output=True).stdout


def premultiplied(r, g, b, a):
    # Colour under a transparent pixel means nothing; compare what is seen.
    return (r * a // 255, g * a // 255, b * a // 255, a)


def difference(sent, png):
    """The largest channel difference between an icon sent as ARGB words and
    a PNG of the same size."""
    expected = rgba(png)
    assert len(expected) == 4 * len(sent), png
    worst = 0
    for i, word in enumerate(sent):
        seen = premultiplied((word >> 16) & 255, (word >> 8) & 255, word & 255, word >> 24)
        want = premultiplied(*expected[4 * i:4 * i + 4])
        worst = max(worst, *(abs(s - w) for s, w in zip(seen, want)))
    return worst


def window_property(display, wid, name):
    """A 32-bit property of a window as a list of numbers, or None. Read
    through Xlib: xprop cuts a property as long as a 256 px icon short."""
    import ctypes
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XGetWindowProperty.argtypes = [
        ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
        ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
        ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
        ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
    x11.XFree.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = x11.XOpenDisplay(display.encode())
    if not connection:
        raise OSError(f"cannot open display {display}")
    try:
        kind, format_, count, left = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.c_void_p()
        atom = x11.XInternAtom(connection, name.encode(), 0)
        status = x11.XGetWindowProperty(connection, wid, atom, 0, 1 << 24, 0, 0, ctypes.byref(kind),
                                        ctypes.byref(format_), ctypes.byref(count),
                                        ctypes.byref(left), ctypes.byref(data))
        if status != 0 or not data:
            return None
        try:
            if format_.value != 32:
                return None
            # Xlib hands 32-bit items over as longs, sign-extended.
            items = ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[:count.value]
            return [item & 0xFFFFFFFF for item in items]
        finally:
            x11.XFree(data)
    finally:
        x11.XCloseDisplay(connection)


def theme_only(folder):
    """A data folder with the hicolor theme's index.theme and nothing else.

    The program takes its icon from the installed theme before its own, so
    the machine's data folders are kept from it: a budilnik installed on the
    machine, or its theme's files and cache changing while a package is
    installed, would stand in for the icon under test."""
    hicolor = os.path.join(folder, "icons", "hicolor")
    os.makedirs(hicolor)
    shutil.copy("/usr/share/icons/hicolor/index.theme", hicolor)
    return folder


def solid_png(path, size, colour):
    subprocess.run(["convert", "-size", f"{size}x{size}", f"xc:{colour}", f"PNG32:{path}"],
                   check=True)


class WindowIcon(unittest.TestCase):
    def start(self, binary, data_dirs=(), env=None, before=None):
        self.desktop = Desktop()
        self.addCleanup(self.desktop.stop)
        if before:
            before()
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        env = dict(env or {}, XDG_DATA_DIRS=":".join([*data_dirs, theme_only(scratch.name)]))
        # OK with nothing pressed arms 0:00.
        program = Program(self.desktop, binary, faketime=NOON, env=env, accessible=False,
                          clock_file=True)
        self.addCleanup(program.stop)
        return program, self.desktop.window(program.pid, "Form1")

    def icons(self, wid):
        """The icons in the window's _NET_WM_ICON, by width, once it has
        stayed the same for a while: a reading is not taken half-way through
        the program setting it."""
        def read():
            return window_property(self.desktop.display, wid, "_NET_WM_ICON")
        words = wait_for(read, what="a window icon")
        def steady():
            nonlocal words
            again = read()
            same, words = again == words, again
            return same
        wait_for(steady, interval=0.5, what="the window icon to stay as it is")
        found = {}
        while words:
            width, height = words[0], words[1]
            found[width] = words[2:2 + width * height]
            self.assertEqual(len(found[width]), width * height)
            self.assertEqual(width, height)
            words = words[2 + width * height:]
        return found

    def mismatches(self, wid, theme=None):
        """What of the window's icon is not ours: the sizes missing or
        unlike our PNG of that size. With a theme, its copy must win over the
        one built in; compared at the small and the large size only, as Qt
        may scale a theme's next size (24 px) to one it sends (22 px)."""
        icons = self.icons(wid)
        wrong = [f"no {size} px icon among {sorted(icons)}" for size in (SMALL, LARGE)
                 if size not in icons]
        for size, sent in icons.items():
            if theme and size not in (SMALL, LARGE):
                continue
            png = os.path.join(theme or ICONS, f"{size}x{size}", "apps", APP_ID + ".png")
            if not os.path.isfile(png):
                wrong.append(f"no PNG of {size} px to compare")
            elif difference(sent, png) > 3:
                wrong.append(f"{size} px differs by {difference(sent, png)}"
                             f" ({self.provenance(sent, size, theme)})")
        return wrong

    @staticmethod
    def provenance(sent, size, theme):
        """Which of our copies an icon of that size is, if any."""
        copies = {"the built-in one": ICONS, "the theme's": theme}
        pngs = {name: os.path.join(folder, f"{size}x{size}", "apps", APP_ID + ".png")
                for name, folder in copies.items() if folder}
        named = [name for name, png in pngs.items()
                 if os.path.isfile(png) and difference(sent, png) <= 3]
        return f"it is {' and '.join(named)}" if named else "none of our copies"

    def assert_alert_icon_holds(self, program, wid, theme=None):
        self.desktop.click(wid, *OK)
        program.set_clock(BEFORE_MIDNIGHT)
        alert = self.desktop.window(program.pid, "Form2")
        self.assertEqual(self.mismatches(alert, theme), [])
        holds(lambda: not self.mismatches(alert, theme), 3, interval=1.0,
              what="the alert's icon")

    def watch_root(self):
        """Logs the events sent to the root window, where a launch's busy
        cursor is ended, from now on."""
        info = self.desktop.run("xwininfo", "-root").stdout
        root = int(info.split("Window id:")[1].split()[0], 16)
        self.root_log = self.desktop.watch_maps(root).log

    def root_events(self):
        with open(self.root_log) as log:
            return log.read()

    def test_build_tree_program_shows_built_in_icon(self):
        # Started as a launcher starts a desktop entry with StartupNotify=true.
        program, wid = self.start(BINARY, env={"DESKTOP_STARTUP_ID": "budilnik-test_TIME0"},
                                  before=self.watch_root)
        self.assertEqual(self.mismatches(wid), [])

        # Qt ends the launch's feedback once the window is up, with one
        # "remove: ID=..." message: a first part and one more.
        def startup_messages():
            events = self.root_events()
            return (events.count("(_NET_STARTUP_INFO_BEGIN)"), events.count("(_NET_STARTUP_INFO)"))
        wait_for(lambda: startup_messages() == (1, 1), what="the end of the launch feedback")
        holds(lambda: startup_messages() == (1, 1), 2, what="one end of the launch feedback")

        # WM_CLASS ties the windows to the desktop entry on X11.
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(os.path.join(DATA, APP_ID + ".desktop"), encoding="utf-8")
        wm_class = entry["Desktop Entry"]["StartupWMClass"]
        out = self.desktop.run("xprop", "-id", str(wid), "WM_CLASS").stdout
        self.assertEqual(out.strip(), f'WM_CLASS(STRING) = "{wm_class}", "{wm_class}"')

        self.assert_alert_icon_holds(program, wid)

    def test_installed_program_takes_theme_icon(self):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        prefix = install_copy(BINARY, os.path.join(scratch.name, "prefix"), BUILD_DIR)
        theme = os.path.join(prefix, "share", "icons", "hicolor")
        # A theme's icon of its own at one size shows which copy Qt took.
        solid_png(os.path.join(theme, f"{SMALL}x{SMALL}", "apps", APP_ID + ".png"), SMALL,
                  "#1e90ff")
        # The hicolor theme's index.theme comes from the system.
        program, wid = self.start(os.path.join(prefix, "bin", "budilnik"),
                                  [os.path.join(prefix, "share")])
        self.assertEqual(self.mismatches(wid, theme), [])
        self.assert_alert_icon_holds(program, wid, theme)


if __name__ == "__main__":
    BINARY = program_under_test()
    BUILD_DIR = path_argument()
    unittest.main(verbosity=2)
