# SPDX-FileCopyrightText: 2026 The budilnik authors
# SPDX-License-Identifier: GPL-3.0-or-later
"""The suite's checks of the project's files, each run once on a copy broken
on purpose: a check that passes anything finds nothing. Each must fail, and
name what is broken. Usage:
check_checks.py SOURCE-DIR BUILD-DIR Data|Package|Suite [TEST]

Package checks the checks of the Debian package, a copy of the one in
BUDILNIK_PACKAGE_DIR; the program is BUDILNIK_PROGRAM. Suite checks the
checks of the suite itself, each on a test broken on purpose."""

import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = None
BUILD = None
TESTS = os.path.dirname(os.path.abspath(__file__))
APP_ID = "io.github.budilnik.budilnik"


def run(*argv, env=None):
    """Output and errors together: a check may give its reason on either."""
    return subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                          env=env)


def edit(path, old, new):
    with open(path, encoding="utf-8") as file:
        text = file.read()
    if old not in text:
        raise AssertionError(f"{old!r} not in {path}: the fixture no longer breaks it")
    with open(path, "w", encoding="utf-8") as file:
        file.write(text.replace(old, new, 1))


class Broken(unittest.TestCase):
    def setUp(self):
        scratch = tempfile.TemporaryDirectory(prefix="budilnik-broken-")
        self.addCleanup(scratch.cleanup)
        self.scratch = scratch.name

    def assertFailsFor(self, result, reason, *other_wordings):
        """Fails, giving the reason in one of its wordings."""
        self.assertNotEqual(result.returncode, 0, result.stdout)
        wordings = (reason, *other_wordings)
        self.assertTrue(any(wording in result.stdout for wording in wordings),
                        f"none of {wordings} in {result.stdout}")

    def desktop_files(self, source, build, test, env=None):
        return run(sys.executable, os.path.join(TESTS, "check_desktop_files.py"), source, build,
                   test, env=env)

    def installed(self):
        prefix = os.path.join(self.scratch, "prefix")
        subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], check=True,
                       capture_output=True)
        return prefix


class Data(Broken):
    def test_reuse_lint_fails_on_a_file_with_no_licence(self):
        if not os.path.exists(os.path.join(SOURCE, ".git")):
            self.skipTest("not a git checkout")
        # A repository of the tracked files, and one more that names nothing.
        copy = os.path.join(self.scratch, "sources")
        os.mkdir(copy)
        files = subprocess.run(["git", "-C", SOURCE, "ls-files", "-z"], check=True,
                               capture_output=True).stdout
        subprocess.run(["sh", "-c", 'tar -C "$1" --null --ignore-failed-read -T - -cf - '
                        '| tar -C "$2" -xf -', "copy", SOURCE, copy], input=files, check=True)
        with open(os.path.join(copy, "notes.txt"), "w") as notes:
            notes.write("Nothing here says whose this is.\n")
        subprocess.run(["git", "init", "-q", copy], check=True)
        subprocess.run(["git", "-C", copy, "add", "-A"], check=True)
        self.assertFailsFor(run("sh", os.path.join(TESTS, "reuse_lint.sh"), copy), "notes.txt")

    def test_desktop_entry_check_fails_on_a_key_of_no_standard(self):
        source = os.path.join(self.scratch, "source")
        shutil.copytree(os.path.join(SOURCE, "data"), os.path.join(source, "data"),
                        ignore=shutil.ignore_patterns("*.png", "*.wav"))
        edit(os.path.join(source, "data", APP_ID + ".desktop"), "Terminal=false\n",
             "Terminal=false\nAlarm=yes\n")
        result = self.desktop_files(source, BUILD,
                                    "Sources.test_desktop_entry_validates_without_a_remark")
        self.assertFailsFor(result, 'key "Alarm"')

    def test_metainfo_check_fails_on_a_remark(self):
        build = os.path.join(self.scratch, "build")
        os.makedirs(os.path.join(build, "data"))
        metainfo = os.path.join(build, "data", APP_ID + ".metainfo.xml")
        shutil.copy(os.path.join(BUILD, "data", APP_ID + ".metainfo.xml"), metainfo)
        # A remark of the lowest level, which appstreamcli itself lets pass.
        edit(metainfo, "at the set minute</summary>", "at the set minute.</summary>")
        result = self.desktop_files(SOURCE, build,
                                    "Sources.test_metainfo_validates_pedantically_with_no_remark_but_the_homepage")
        self.assertFailsFor(result, "summary-has-dot-suffix")

    def test_installed_tree_check_fails_on_a_launchable_with_no_entry(self):
        prefix = self.installed()
        os.remove(os.path.join(prefix, "share", "applications", APP_ID + ".desktop"))
        result = self.desktop_files(SOURCE, BUILD,
                                    "Installed.test_tree_validates_pedantically_with_no_remark_but_the_homepage",
                                    env=dict(os.environ, BUDILNIK_INSTALLED_PREFIX=prefix))
        self.assertFailsFor(result, "desktop-file-not-found")

    def test_manual_page_check_fails_on_a_warning(self):
        prefix = self.installed()
        edit(os.path.join(prefix, "share", "man", "man1", "budilnik.1"), "\n.SH DESCRIPTION\n",
             "\n.SH DESCRIPTION\n.XY\n")
        result = self.desktop_files(SOURCE, BUILD,
                                    "Installed.test_manual_pages_render_without_warnings",
                                    env=dict(os.environ, BUDILNIK_INSTALLED_PREFIX=prefix))
        # groff 1.24 calls it a name.
        self.assertFailsFor(result, "macro 'XY' not defined", "name 'XY' not defined")


class Package(Broken):
    """The package unpacked, one thing broken, and packed again."""

    def setUp(self):
        super().setUp()
        (deb,) = glob.glob(os.path.join(os.environ["BUDILNIK_PACKAGE_DIR"], "*.deb"))
        self.deb_name = os.path.basename(deb)
        self.tree = os.path.join(self.scratch, "tree")
        subprocess.run(["dpkg-deb", "-R", deb, self.tree], check=True)
        self.broken = os.path.join(self.scratch, "broken")
        os.mkdir(self.broken)

    def repack(self):
        subprocess.run(["dpkg-deb", "--root-owner-group", "-b", self.tree,
                        os.path.join(self.broken, self.deb_name)],
                       check=True, capture_output=True)

    def test_lintian_fails_on_a_package_with_no_copyright(self):
        os.remove(os.path.join(self.tree, "usr", "share", "doc", "budilnik", "copyright"))
        self.repack()
        self.assertFailsFor(run(sys.executable, os.path.join(TESTS, "check_lintian.py"), self.broken),
                            "no-copyright-file")

    def test_contents_check_fails_on_a_dependency_left_out(self):
        edit(os.path.join(self.tree, "DEBIAN", "control"), "fonts-liberation2, ", "")
        self.repack()
        result = run(sys.executable, os.path.join(TESTS, "e2e", "test_package.py"),
                     os.environ["BUDILNIK_PROGRAM"],
                     "Contents.test_depends_on_what_it_links_and_what_it_loads",
                     env=dict(os.environ, BUDILNIK_PACKAGE_DIR=self.broken))
        self.assertFailsFor(result, "FAIL: test_depends_on_what_it_links_and_what_it_loads")
        self.assertIn("fonts-liberation2", result.stdout)


class Suite(Broken):
    def test_machine_state_fails_on_a_test_that_writes_outside_its_folders(self):
        # A machine of the scratch folder's own: sealed.sh makes the test's
        # folder in its tmp, so $XDG_CACHE_HOME/../.. is that tmp, as /tmp
        # would be; it has a font cache of the system's.
        machine = os.path.join(self.scratch, "tmp")
        system_cache = os.path.join(machine, "var", "cache", "fontconfig")
        os.makedirs(system_cache)
        with open(os.path.join(system_cache, "valid-le64.cache-8"), "w") as cache:
            cache.write("valid\n")

        def suite(script):
            return run(sys.executable, os.path.join(TESTS, "machine_state.py"), "--watch", machine,
                       "--", "sh", os.path.join(TESTS, "sealed.sh"), "sh", "-c", script,
                       env=dict(os.environ, TMPDIR=machine))

        # What a test writes in its own folders goes with them.
        inside = suite('mkdir -p "$XDG_CACHE_HOME/fontconfig" && '
                       'touch "$XDG_CACHE_HOME/fontconfig/own-le64.cache-8" "$HOME/.x" "$TMPDIR/y"')
        self.assertEqual(inside.returncode, 0, inside.stdout)
        outside = suite('cd "$XDG_CACHE_HOME/../../var/cache/fontconfig" && '
                        'echo rewritten >valid-le64.cache-8 && touch stale-le64.cache-8')
        self.assertFailsFor(outside, "added   " + os.path.join(system_cache, "stale-le64.cache-8"))
        self.assertIn("changed " + os.path.join(system_cache, "valid-le64.cache-8"), outside.stdout)


if __name__ == "__main__":
    SOURCE = sys.argv.pop(1)
    BUILD = sys.argv.pop(1)
    unittest.main(verbosity=2)
