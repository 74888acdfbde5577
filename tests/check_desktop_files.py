# SPDX-FileCopyrightText: 2026 The budilnik authors
# SPDX-License-Identifier: GPL-3.0-or-later
"""The files that give the program its place on a desktop, checked with the
tools distributions check them with. Usage:
check_desktop_files.py SOURCE-DIR BUILD-DIR [TEST]

BUDILNIK_INSTALLED_PREFIX, if set, is a tree installed already, checked as
it is instead of a fresh install of BUILD-DIR."""

import configparser
import os
import re
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

SOURCE = None
BUILD = None
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def run(*argv, env=None):
    return subprocess.run(argv, capture_output=True, text=True, env=env)


def appstream_version():
    out = run("appstreamcli", "--version").stdout
    return tuple(int(v) for v in re.search(r"(\d+)\.(\d+)", out).groups())


def allowed_remarks():
    """The remarks appstreamcli may make on our metainfo. The project has no
    homepage yet, and AppStream 1.0 warns of that: the one known gap, which
    the README names. AppStream before 1.0 does not know <developer>, which
    1.0 asks for in place of <developer_name>, and only notes it."""
    allowed = {("W", "url-homepage-missing")}
    if appstream_version() < (1, 0):
        allowed.add(("I", "unknown-tag developer"))
    return allowed


def remarks(output):
    """appstreamcli's remarks, as (level, tag and detail): from
    "W: io.github.budilnik.budilnik:~: url-homepage-missing", say."""
    found = []
    for line in (line.strip() for line in output.splitlines()):  # validate-tree indents them
        remark = re.match(r"([EWIP]): [^:]+:[^:]*: (.*)$", line)
        if remark:
            found.append(remark.groups())
        elif line[:2] in ("E:", "W:", "I:", "P:"):
            found.append((line[0], line))
    return found


def validation_passes(test, result):
    """appstreamcli found nothing but what allowed_remarks() allows, and
    failed, if at all, for a warning allowed."""
    found = remarks(result.stdout)
    test.assertLessEqual(set(found), allowed_remarks(), result.stdout)
    if result.returncode != 0:
        test.assertIn("W", {level for level, _ in found}, result.stdout)


def desktop_entry(path):
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(path, encoding="utf-8")
    return entry["Desktop Entry"]


class Sources(unittest.TestCase):
    def test_desktop_entry_validates_without_a_remark(self):
        for entry in self.files("data", ".desktop"):
            result = run("desktop-file-validate", entry)
            self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""), entry)

    def test_metainfo_validates_pedantically_with_no_remark_but_the_homepage(self):
        metainfo = os.path.join(BUILD, "data", "io.github.budilnik.budilnik.metainfo.xml")
        result = run("appstreamcli", "validate", "--pedantic", "--no-net", "--no-color", metainfo)
        validation_passes(self, result)

    def test_icons_are_their_drawings_rendered(self):
        # An edited drawing needs scripts/make-icons.sh run again.
        with tempfile.TemporaryDirectory() as fresh:
            subprocess.run([os.path.join(SOURCE, "scripts", "make-icons.sh"), fresh], check=True)
            for size in ICON_SIZES:
                name = f"{size}x{size}/apps/io.github.budilnik.budilnik.png"
                shipped = os.path.join(SOURCE, "data", "icons", name)
                result = run("compare", "-metric", "AE", shipped, os.path.join(fresh, name), "null:")
                # The pixels that differ; ImageMagick 7 adds their share, "0 (0)".
                self.assertIn((result.returncode, result.stderr), [(0, "0"), (0, "0 (0)")], name)

    def files(self, folder, suffix):
        found = [os.path.join(SOURCE, folder, name)
                 for name in sorted(os.listdir(os.path.join(SOURCE, folder))) if name.endswith(suffix)]
        self.assertTrue(found)
        return found


class Installed(unittest.TestCase):
    """What `cmake --install` puts in a fresh prefix."""

    @classmethod
    def setUpClass(cls):
        cls.folder = None
        cls.prefix = os.environ.get("BUDILNIK_INSTALLED_PREFIX")
        if not cls.prefix:
            cls.folder = tempfile.TemporaryDirectory(prefix="budilnik-prefix-")
            cls.prefix = cls.folder.name
            subprocess.run(["cmake", "--install", BUILD, "--prefix", cls.prefix], check=True,
                           capture_output=True)
        cls.share = os.path.join(cls.prefix, "share")

    @classmethod
    def tearDownClass(cls):
        if cls.folder:
            cls.folder.cleanup()

    def test_tree_validates_pedantically_with_no_remark_but_the_homepage(self):
        # Finds, among others, a launchable with no desktop entry of that name.
        result = run("appstreamcli", "validate-tree", "--pedantic", "--no-net", "--no-color",
                     self.prefix)
        validation_passes(self, result)

    def test_one_id_names_entry_metainfo_and_icons(self):
        metainfo_folder = os.path.join(self.share, "metainfo")
        (metainfo,) = os.listdir(metainfo_folder)
        component = ElementTree.parse(os.path.join(metainfo_folder, metainfo)).getroot()
        app_id = component.findtext("id")
        self.assertEqual(metainfo, app_id + ".metainfo.xml")
        self.assertEqual(component.findtext("launchable"), app_id + ".desktop")
        self.assertEqual(component.findtext("provides/binary"), "budilnik")
        self.assertTrue(os.access(os.path.join(self.prefix, "bin", "budilnik"), os.X_OK))

        entry = desktop_entry(os.path.join(self.share, "applications", app_id + ".desktop"))
        self.assertEqual(entry["Icon"], app_id)
        self.assertEqual(entry["Exec"], "budilnik")
        hicolor = os.path.join(self.share, "icons", "hicolor")
        self.assertTrue(os.path.isfile(os.path.join(hicolor, "scalable", "apps", app_id + ".svg")))
        for size in ICON_SIZES:
            png = os.path.join(hicolor, f"{size}x{size}", "apps", app_id + ".png")
            with self.subTest(size=size):
                described = run("identify", "-format", "%m %wx%h", png)
                self.assertEqual(described.stdout, f"PNG {size}x{size}", png)

    def test_manual_pages_render_without_warnings(self):
        pages = {"man1": "SYNOPSIS", os.path.join("ru", "man1"): "ОБЗОР"}
        environment = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80")
        for folder, heading in pages.items():
            page = os.path.join(self.share, "man", folder, "budilnik.1")
            with self.subTest(page=folder):
                result = run("man", "--warnings", "-l", page, env=environment)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                self.assertIn(heading, result.stdout)
                self.assertIn("io.github.budilnik.budilnik", result.stdout)


if __name__ == "__main__":
    SOURCE = sys.argv.pop(1)
    BUILD = sys.argv.pop(1)
    unittest.main(verbosity=2)
