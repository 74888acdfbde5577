# SPDX-FileCopyrightText: 2026 The budilnik authors
# SPDX-License-Identifier: GPL-3.0-or-later
"""Waiting for what the program and the desktop do, with deadlines."""

import time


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
