#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The budilnik authors
# SPDX-License-Identifier: GPL-3.0-or-later
"""Screenshots of the real program for the README, each made on a private X
desktop with the clock set: scripts/screenshots.py build/bin/budilnik"""

import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from desktop import (HOUR_UP, MINUTE_UP, OK, Accessible, Desktop, Program,  # noqa: E402
                     alsa_config, wait_for)

OUT = os.path.join(os.path.dirname(__file__), "..", "docs")


def shoot(desktop, wid, name):
    x, y, w, h = desktop.outer_geometry(wid)
    desktop.run("import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage",
                os.path.join(OUT, name))


def session(faketime, work):
    """Runs work(desktop, program, main window) on a desktop of its own, in
    this process's own session bus."""
    with Desktop() as desktop, tempfile.TemporaryDirectory() as folder:
        # Silence: the alert's chime goes nowhere.
        with Program(desktop, sys.argv[1], faketime=faketime, env=alsa_config(folder)) as program:
            work(desktop, program, desktop.window(program.pid, "Form1"))


def main_window(desktop, program, wid):
    a11y = Accessible(program.pid)
    desktop.click(wid, *HOUR_UP, repeat=7)
    desktop.click(wid, *MINUTE_UP, repeat=30)
    wait_for(lambda: a11y.find("label", "30"), what="the alarm panel")
    desktop.type_message(wid, "Пора вставать!")
    # Catch the blinking colon while it is shown.
    x, y, _, _ = desktop.client_geometry(wid)
    seen = []

    def colon_shown():
        seen.append(desktop.mean_brightness(x + 81, y + 52, 5, 24))
        return seen[-1] < max(seen) - 0.04

    wait_for(colon_shown, what="the colon")
    shoot(desktop, wid, "main-window.png")


def alert_window(desktop, program, wid):
    a11y = Accessible(program.pid)
    desktop.type_message(wid, "Пора вставать!")
    desktop.click(wid, *OK)  # with nothing pressed: 0:00, now
    alert = desktop.window(program.pid, "Form2", timeout=20)
    wait_for(lambda: a11y.find("label", "Пора вставать!"), what="the message")
    time.sleep(0.5)
    shoot(desktop, alert, "alert-window.png")


SHOTS = {
    "main": ("@2026-12-18 07:15:20", main_window),
    "alert": ("@2026-12-18 00:00:05", alert_window),
}


if __name__ == "__main__":
    if len(sys.argv) == 3:
        session(*SHOTS[sys.argv[2]])
    else:
        for shot in SHOTS:
            subprocess.run(["dbus-run-session", "--", sys.executable, __file__, sys.argv[1], shot],
                           check=True, stderr=subprocess.DEVNULL)
