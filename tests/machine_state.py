# SPDX-FileCopyrightText: 2026 The budilnik authors
# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs a command, and fails if it left the machine changed. Usage:
machine_state.py [--home DIR] [--watch DIR]... [--skip DIR]... -- COMMAND [ARG]...

Every entry under the watched folders is listed before and after the
command: by default /etc, /var/cache, /tmp, /var/tmp, /dev/shm and the
user's home (--home, else $HOME). What was added, removed or changed is
named, and fails the run. --watch gives the folders instead; --skip leaves
one out, the build tree say. A server's socket that is gone again by the end
is no change. Meant for a machine where nothing else runs, a fresh chroot:
there, whatever changed is the command's doing.

Exit status: the command's, where it failed; else 1 if anything changed."""

import argparse
import os
import stat
import subprocess
import sys

SYSTEM = ("/etc", "/var/cache", "/tmp", "/var/tmp", "/dev/shm")


def entry(path, info):
    """What a change to the entry would change. A folder's time is left
    out: it moves with any file made and removed in it meanwhile."""
    kind = stat.S_IFMT(info.st_mode)
    described = {"mode": oct(stat.S_IMODE(info.st_mode)), "owner": f"{info.st_uid}:{info.st_gid}"}
    if kind == stat.S_IFDIR:
        described["type"] = "folder"
    elif kind == stat.S_IFLNK:
        described.update(type="link", target=os.readlink(path))
    elif kind == stat.S_IFREG:
        described.update(type="file", size=info.st_size, mtime=info.st_mtime_ns)
    else:
        described.update(type={stat.S_IFSOCK: "socket", stat.S_IFIFO: "fifo"}.get(kind, "device"),
                         mtime=info.st_mtime_ns)
    return described


def snapshot(tops, skipped):
    entries = {}
    for top in tops:
        if not os.path.lexists(top):
            continue
        entries[top] = entry(top, os.lstat(top))
        for folder, subfolders, files in os.walk(top, onerror=lambda error: None):
            kept = []
            for name in subfolders + files:
                path = os.path.join(folder, name)
                if path in skipped:
                    continue
                try:
                    entries[path] = entry(path, os.lstat(path))
                except FileNotFoundError:
                    continue  # gone meanwhile
                if name in subfolders and entries[path]["type"] == "folder":
                    kept.append(name)
            subfolders[:] = kept
    return entries


def changes(before, after):
    found = []
    for path in sorted(before.keys() | after.keys()):
        old, new = before.get(path), after.get(path)
        if old is None:
            found.append(f"added   {path} ({new['type']})")
        elif new is None:
            found.append(f"removed {path} ({old['type']})")
        elif old != new:
            what = ", ".join(f"{key} {old.get(key)} -> {new.get(key)}"
                             for key in sorted(old.keys() | new.keys())
                             if old.get(key) != new.get(key))
            found.append(f"changed {path}: {what}")
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--home", default=os.environ.get("HOME"))
    parser.add_argument("--watch", action="append", help="a folder to watch, instead of all")
    parser.add_argument("--skip", action="append", default=[], help="a folder left out")
    parser.add_argument("command", nargs="+")
    args = parser.parse_args()
    tops = [os.path.abspath(top) for top in
            (args.watch or [*SYSTEM, *([args.home] if args.home else [])])]
    skipped = {os.path.abspath(path) for path in args.skip}

    before = snapshot(tops, skipped)
    status = subprocess.run(args.command).returncode
    left = changes(before, snapshot(tops, skipped))
    if left:
        print(f"machine_state: the command left changes under {', '.join(tops)}:", *left,
              sep="\n  ", flush=True)
    else:
        print(f"machine_state: nothing changed under {', '.join(tops)}", flush=True)
    return status or (1 if left else 0)


if __name__ == "__main__":
    sys.exit(main())
