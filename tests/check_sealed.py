# SPDX-FileCopyrightText: 2026 The budilnik authors
# SPDX-License-Identifier: GPL-3.0-or-later
"""Every test runs sealed from the machine. Usage: check_sealed.py SEALED.SH
CTEST BUILD-DIR

Run through sealed.sh itself: checks the environment it was given, what
sealed.sh does with a machine's and a desktop session's environment, that it
removes its folder, and that every test of the build goes through it, read
without touching the log of the run it is part of."""

import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

SEALED = CTEST = BUILD_DIR = None
FOLDERS = ("HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME",
           "XDG_STATE_HOME", "TMPDIR")
# What a desktop session, a sound server or a person's shell would hand on.
SESSION = {
    "HOME": "/root", "XDG_RUNTIME_DIR": "/run/user/1000", "XDG_CONFIG_HOME": "/root/.config",
    "XDG_CACHE_HOME": "/root/.cache", "XDG_DATA_HOME": "/root/.local/share",
    "XDG_STATE_HOME": "/root/.local/state", "TMPDIR": "/tmp",
    "XDG_DATA_DIRS": "/var/lib/flatpak/exports/share:/usr/share",
    "DISPLAY": ":0", "WAYLAND_DISPLAY": "wayland-0", "XAUTHORITY": "/root/.Xauthority",
    "DBUS_SESSION_BUS_ADDRESS": "unix:path=/run/user/1000/bus", "XDG_CURRENT_DESKTOP": "KDE",
    "XDG_SESSION_TYPE": "wayland", "QT_QPA_PLATFORMTHEME": "kde", "QT_SCALE_FACTOR": "2",
    "PULSE_SERVER": "unix:/run/user/1000/pulse/native", "CANBERRA_DRIVER": "pulse",
    "ALSA_CONFIG_PATH": "/etc/asound.conf", "LANGUAGE": "de",
}


def tests_of(build):
    """The tests a build tree registers, as CTest lists them. CTest is run on
    a copy of the tree's CTest files in a folder of its own: run in the tree,
    it would write its own Testing/Temporary/LastTest.log over that of the
    run this test is part of."""
    with tempfile.TemporaryDirectory(prefix="budilnik-ctest-") as copy:
        for folder, subfolders, files in os.walk(build):
            subfolders[:] = [name for name in subfolders if name not in ("CMakeFiles", "Testing")]
            if "CTestTestfile.cmake" in files:
                target = os.path.join(copy, os.path.relpath(folder, build))
                os.makedirs(target, exist_ok=True)
                shutil.copy(os.path.join(folder, "CTestTestfile.cmake"), target)
        out = subprocess.run([CTEST, "--show-only=json-v1"], cwd=copy, check=True,
                             capture_output=True, text=True).stdout
    return json.loads(out)["tests"]


def run_sealed(env, *argv):
    return subprocess.run(["sh", SEALED, *argv], env=env, capture_output=True, text=True)


class Sealed(unittest.TestCase):
    def assert_sealed(self, env):
        folders = [env.get(name) for name in FOLDERS]
        self.assertTrue(all(folders), dict(zip(FOLDERS, folders)))
        # All in one folder of the test's own, each a folder of its own.
        top = os.path.commonpath(folders)
        self.assertEqual(len(set(folders)), len(folders))
        self.assertTrue(os.path.basename(top).startswith("budilnik-test."), top)
        for name in ("XDG_RUNTIME_DIR", "HOME"):
            info = os.stat(env[name])
            self.assertEqual(stat.S_IMODE(info.st_mode), 0o700, name)
            self.assertEqual(info.st_uid, os.getuid(), name)
        self.assertEqual(env["XDG_DATA_DIRS"], "/usr/local/share:/usr/share")
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS",
                     "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE", "QT_QPA_PLATFORMTHEME",
                     "QT_SCALE_FACTOR", "LANGUAGE"):
            self.assertNotIn(name, env)

        # Sound: a configuration in the folder, taking nothing of the
        # machine's or the user's, and no sound server to reach.
        alsa = env["ALSA_CONFIG_PATH"]
        self.assertEqual(os.path.commonpath([top, alsa]), top)
        with open(alsa) as config:
            text = config.read()
        self.assertIn("pcm.hw {", text)  # ALSA's own definitions are kept
        for machine in ("/etc/alsa", "/etc/asound.conf", ".asoundrc", "XDG_CONFIG_HOME"):
            self.assertNotIn(machine, text)
        self.assertTrue(text.rstrip().endswith("pcm.!default { type null }"), text[-200:])
        self.assertEqual(env["CANBERRA_DRIVER"], "alsa")
        server = env["PULSE_SERVER"]
        self.assertTrue(server.startswith("unix:" + top), server)
        self.assertFalse(os.path.exists(server[len("unix:"):]))
        with open(env["PULSE_CLIENTCONFIG"]) as config:
            self.assertIn("autospawn = no", config.read().splitlines())

    def test_this_test_is_sealed(self):
        self.assert_sealed(dict(os.environ))

    def test_a_desktop_session_does_not_get_through(self):
        # This file's first test, run inside sealed.sh from a session.
        inside = run_sealed(dict(os.environ, **SESSION), sys.executable, __file__, SEALED, CTEST,
                            BUILD_DIR, "Sealed.test_this_test_is_sealed")
        self.assertEqual(inside.returncode, 0, inside.stderr)
        # What a test itself sets for its suite stays.
        kept = run_sealed(dict(os.environ, QT_QPA_PLATFORM="offscreen", LC_ALL="C.UTF-8"),
                          "sh", "-c", 'echo "$QT_QPA_PLATFORM $LC_ALL"')
        self.assertEqual(kept.stdout, "offscreen C.UTF-8\n")

    def test_each_run_has_a_fresh_folder_removed_afterwards(self):
        # Leaves files everywhere, one folder read-only, and fails.
        script = ('for d in "$HOME" "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" '
                  '"$XDG_DATA_HOME" "$XDG_STATE_HOME" "$TMPDIR"; do '
                  'test -z "$(ls -A "$d")" || exit 9; mkdir "$d/left"; touch "$d/left/file"; '
                  'done; chmod 500 "$HOME/left"; echo "$HOME"; exit 3')
        runs = [run_sealed(None, "sh", "-c", script) for _ in range(2)]
        self.assertEqual([run.returncode for run in runs], [3, 3],
                         [run.stderr for run in runs])
        homes = [run.stdout.strip() for run in runs]
        self.assertNotEqual(homes[0], homes[1])
        for home in homes:
            self.assertFalse(os.path.exists(os.path.dirname(home)), home)

    def test_every_test_goes_through_it(self):
        tests = tests_of(BUILD_DIR)
        self.assertTrue(tests)
        unsealed = [test["name"] for test in tests
                    if len(test.get("command", [])) < 2
                    or os.path.realpath(test["command"][1]) != os.path.realpath(SEALED)]
        self.assertEqual(unsealed, [])

    def test_listing_leaves_the_run_log_alone(self):
        # A build tree whose last run is logged, as this one is while the
        # suite runs.
        with tempfile.TemporaryDirectory(prefix="budilnik-tree-") as tree:
            for name in ("CTestTestfile.cmake", "tests/CTestTestfile.cmake"):
                os.makedirs(os.path.dirname(os.path.join(tree, name)), exist_ok=True)
                shutil.copy(os.path.join(BUILD_DIR, name), os.path.join(tree, name))
            log = os.path.join(tree, "Testing", "Temporary", "LastTest.log")
            os.makedirs(os.path.dirname(log))
            with open(log, "w") as out:
                out.write("the run\n")
            listed = [test["name"] for test in tests_of(tree)]
            self.assertIn("tests_sealed", listed)
            self.assertEqual(os.listdir(os.path.dirname(log)), ["LastTest.log"])
            with open(log) as logged:
                self.assertEqual(logged.read(), "the run\n")


if __name__ == "__main__":
    SEALED, CTEST, BUILD_DIR = sys.argv[1:4]
    del sys.argv[1:4]
    unittest.main(verbosity=2)
