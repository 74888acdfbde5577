# SPDX-FileCopyrightText: 2026 The budilnik authors
# SPDX-License-Identifier: GPL-3.0-or-later
"""The Debian package as dpkg would install it, unpacked into a folder of
its own. Usage: test_package.py PATH-TO-BUDILNIK Contents|Installed

BUDILNIK_PACKAGE_DIR holds the one .deb; BUDILNIK_SOURCE_DIR and
BUDILNIK_BUILD_DIR are the trees it was made from, which the installed
program must not need."""

import glob
import io
import os
import shlex
import subprocess
import sys
import tarfile
import tempfile
import unittest

from cases import CHIME
from desktop import OK, Desktop, Program, SoundCapture, digest, wait_for, wav_samples


def package():
    found = glob.glob(os.path.join(os.environ["BUDILNIK_PACKAGE_DIR"], "*.deb"))
    if len(found) != 1:
        raise AssertionError(f"expected one package, found {found}")
    return found[0]


def trees():
    return [os.path.realpath(os.environ[name])
            for name in ("BUDILNIK_SOURCE_DIR", "BUDILNIK_BUILD_DIR")]


class Unpacked(unittest.TestCase):
    def setUp(self):
        scratch = tempfile.TemporaryDirectory(prefix="budilnik-package-")
        self.addCleanup(scratch.cleanup)
        self.scratch = scratch.name
        self.root = os.path.join(self.scratch, "root")
        subprocess.run(["dpkg-deb", "-x", package(), self.root], check=True)
        self.program = os.path.join(self.root, "usr", "bin", "budilnik")
        self.helper = os.path.join(self.root, "usr", "libexec", "budilnik", "budilnik-chime")
        self.chime = os.path.join(self.root, "usr", "share", "budilnik", "sounds", "tada.wav")


class Contents(Unpacked):
    def field(self, name):
        out = subprocess.run(["dpkg-deb", "-f", package(), name], check=True,
                             capture_output=True, text=True).stdout
        return {entry.split()[0] for entry in out.replace("\n", " ").split(",") if entry.strip()}

    def test_depends_on_what_it_links_and_what_it_loads(self):
        depends = self.field("Depends")
        # Found by dpkg-shlibdeps from what the binary links (Debian 13 renamed
        # libqt6core6 libqt6core6t64 for its 64-bit time_t)...
        self.assertLessEqual({"libc6", "libstdc++6", "libqt6core6", "libqt6widgets6"},
                             {name.removesuffix("t64") for name in depends})
        # ...and what the program only loads while it runs.
        self.assertLessEqual({"libcanberra0", "qt6-qpa-plugins", "fonts-liberation2",
                              "sound-theme-freedesktop"}, depends)
        self.assertEqual(self.field("Recommends"), {"libcanberra-pulse", "qt6-wayland"})

    def test_program_is_stripped_and_names_no_build_folder(self):
        for binary in (self.program, self.helper):
            with self.subTest(binary=os.path.basename(binary)):
                sections = subprocess.run(["readelf", "-S", "-W", binary], check=True,
                                          capture_output=True, text=True).stdout
                for section in (".symtab", ".debug_info", ".comment"):
                    self.assertNotIn(" " + section + " ", sections)
                with open(binary, "rb") as program:
                    data = program.read()
                for tree in trees():
                    for encoding in ("utf-8", "utf-16-le"):  # QStringLiteral is UTF-16
                        self.assertFalse(tree.encode(encoding) in data, f"{tree} in {encoding}")

    def test_sound_helper_is_shipped_and_links_no_sound_library(self):
        """The helper is in libexec/budilnik, where the program looks from
        bin/; it loads libcanberra itself, and the program links none of the
        sound stack."""
        self.assertTrue(os.access(self.helper, os.X_OK), self.helper)
        for binary in (self.program, self.helper):
            needed = subprocess.run(["readelf", "-d", "-W", binary], check=True,
                                    capture_output=True, text=True).stdout
            for library in ("libcanberra", "libpulse", "libasound"):
                self.assertNotIn(library, needed, binary)

    def test_modes_are_debians_whatever_the_umask(self):
        """0755 for folders and the program, 0644 for every other file,
        all root's, and 0644 for the archive's own members: the build's
        umask must not reach the package."""
        with open(package(), "rb") as deb:
            data = deb.read()
        self.assertEqual(data[:8], b"!<arch>\n")
        offset = 8
        while offset < len(data):
            header = data[offset:offset + 60]
            with self.subTest(member=header[:16].decode().strip()):
                self.assertEqual(header[40:48].decode().strip(), "100644")
            length = int(header[48:58])
            offset += 60 + length + length % 2
        for kind in ("--fsys-tarfile", "--ctrl-tarfile"):
            tar = subprocess.run(["dpkg-deb", kind, package()], check=True,
                                 capture_output=True).stdout
            with tarfile.open(fileobj=io.BytesIO(tar)) as members:
                entries = members.getmembers()
            self.assertTrue(entries)
            for entry in entries:
                with self.subTest(kind=kind, name=entry.name):
                    if entry.isdir() or entry.name in ("./usr/bin/budilnik",
                                                       "./usr/libexec/budilnik/budilnik-chime"):
                        expected = 0o755
                    else:
                        self.assertTrue(entry.isfile())
                        expected = 0o644
                    self.assertEqual(oct(entry.mode), oct(expected))
                    self.assertEqual((entry.uid, entry.gid), (0, 0))

    def test_chime_is_ours(self):
        with open(self.chime, "rb") as packaged, open(CHIME, "rb") as ours:
            self.assertEqual(packaged.read(), ours.read())


class Installed(Unpacked):
    def hidden(self):
        """A wrapper that starts the unpacked program with the source and
        build trees covered by empty folders, in a mount namespace of its
        own; it execs, so its process is the program's."""
        covered = []
        for tree in sorted(trees()):
            if not any(tree == top or tree.startswith(top + os.sep) for top in covered):
                covered.append(tree)
        user, back = [], []
        if os.geteuid() != 0:
            # A user mounts as root of a user namespace of its own; the
            # program runs as the user again, in one nested in it.
            user = ["--map-root-user"]
            back = ["unshare", f"--map-user={os.geteuid()}", f"--map-group={os.getegid()}", "--"]
        build_chime = os.path.join(os.environ["BUDILNIK_BUILD_DIR"], "share", "budilnik",
                                   "sounds", "tada.wav")
        inner = ('for tree; do mount -t tmpfs -o size=64k budilnik-hidden "$tree" || exit 96; done; '
                 f'test ! -e {shlex.quote(build_chime)} || exit 97; '
                 f'exec {shlex.join([*back, self.program])}')
        wrapper = os.path.join(self.scratch, "hidden")
        with open(wrapper, "w") as out:
            out.write("#!/bin/sh\n" + shlex.join(
                ["exec", "unshare", *user, "--mount", "--propagation", "private", "--",
                 "/bin/sh", "-c", inner, "hide", *covered]) + "\n")
        os.chmod(wrapper, 0o755)
        return wrapper

    def test_plays_its_own_chime_from_the_package(self):
        with Desktop() as desktop, SoundCapture() as capture, \
                Program(desktop, self.hidden(), faketime="@2026-12-18 00:00:05",
                        env=capture.env) as program:
            try:
                wid = desktop.window(program.pid, "Form1")
            except AssertionError:
                raise AssertionError(f"no window; exit status {program.process.poll()}, "
                                     f"output: {program.output()!r}")
            # The very file unpacked: compared as a file, since the path the
            # kernel shows for a program in another mount namespace depends on
            # where the reader's root lies (in a chroot, say).
            self.assertTrue(os.path.samefile(f"/proc/{program.pid}/exe", self.program),
                            os.readlink(f"/proc/{program.pid}/exe"))
            # Straight after midnight, OK with nothing pressed arms 0:00.
            desktop.click(wid, *OK)
            desktop.window(program.pid, "Form2")
            wait_for(capture.heard, what="the chime")
            # Once and whole; compared by length and digest, as a failing
            # comparison of the samples themselves would take minutes to print.
            self.assertEqual([digest(play) for play in capture.settled()],
                             [digest(wav_samples(self.chime))])
            self.assertIsNone(program.process.poll())


if __name__ == "__main__":
    sys.argv.pop(1)  # the build tree's program: this file tests the package's
    unittest.main(verbosity=2)
