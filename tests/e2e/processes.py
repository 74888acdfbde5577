# SPDX-FileCopyrightText: 2026 The budilnik authors
# SPDX-License-Identifier: GPL-3.0-or-later
"""Helper processes that are stopped again with whatever they spawned."""

import json
import os
import signal
import socket
import subprocess
import time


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


def remove_stale_display(display):
    """Removes the socket and lock an X server of a test's left in /tmp
    when it did not end cleanly (killed, or its compositor gone first).
    Only what no server holds any more: a lock whose process is gone, a
    socket nobody answers; another test's server may have the number now."""
    number = display.lstrip(":").split(".")[0]
    lock = f"/tmp/.X{number}-lock"
    try:
        with open(lock) as f:
            owner = int(f.read().strip())
    except (OSError, ValueError):
        owner = None
    if owner is not None:
        if os.path.exists(f"/proc/{owner}"):
            return
        _remove(lock)
    path = f"/tmp/.X11-unix/X{number}"
    if os.path.exists(path):
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as probe:
            try:
                probe.connect(path)
                return
            except OSError:
                pass
        _remove(path)


def _remove(path):
    try:
        os.remove(path)
    except FileNotFoundError:
        pass


def logged_calls(log, name=None):
    """The calls a stand-in service wrote to LOG, one JSON list a line
    [method, arguments...]; only NAME's where given."""
    try:
        with open(log) as lines:
            calls = [json.loads(line) for line in lines if line.strip()]
    except FileNotFoundError:
        return []
    return [c for c in calls if name is None or c[0] == name]


def still_running(process, stderr_path, what):
    """True while PROCESS runs; once it has ended, fails naming WHAT with
    what it wrote to STDERR_PATH."""
    if process.poll() is not None:
        with open(stderr_path) as err:
            raise AssertionError(f"{what} ended: {err.read()}")
    return True
