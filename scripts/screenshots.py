#!/usr/bin/python3
"""Screenshots of the real program for the README, made on a private X
desktop with the clock set. Run under dbus-run-session:
    dbus-run-session -- scripts/screenshots.py build/budilnik"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from desktop import Desktop, Program  # noqa: E402

OUT = os.path.join(os.path.dirname(__file__), "..", "docs")


def shoot(desktop, wid, name):
    left, right, top, bottom = desktop.frame_extents(wid)
    x, y, w, h = desktop.client_geometry(wid)
    desktop.run("import", "-window", "root", "-crop",
                f"{w + left + right}x{h + top + bottom}+{x - left}+{y - top}", "+repage",
                os.path.join(OUT, name))


def main(binary):
    desktop = Desktop()
    try:
        program = Program(desktop, binary, faketime="@2026-12-18 07:45:00")
        try:
            wid = desktop.window(program.pid, "Form1")
            time.sleep(0.5)
            shoot(desktop, wid, "main-window.png")
        finally:
            program.stop()
    finally:
        desktop.stop()


if __name__ == "__main__":
    main(sys.argv[1])
