# SPDX-FileCopyrightText: 2026 The budilnik authors
# SPDX-License-Identifier: GPL-3.0-or-later
"""lintian --pedantic on the package a build made: no tag, down to the
pedantic ones, but one. The project has no homepage yet, which AppStream
1.0 warns of, and lintian then reports appstream-metadata-validation-failed:
that tag is allowed where appstreamcli's one remark on the package is
url-homepage-missing. Any other tag: fix it, or override it in the package
with the reason. Usage: check_lintian.py PACKAGE-DIR"""

import glob
import os
import re
import subprocess
import sys
import tempfile

from check_desktop_files import remarks

HOMEPAGE_ONLY = [("W", "url-homepage-missing")]


def main(folder):
    (deb,) = glob.glob(os.path.join(folder, "*.deb"))
    result = subprocess.run(["lintian", "--pedantic", "--info",
                             "--fail-on", "error,warning,info,pedantic", deb],
                            capture_output=True, text=True)
    print(result.stdout + result.stderr, end="")
    tags = [line.split()[2] for line in result.stdout.splitlines()
            if re.match(r"[EWIPXO]: \S+: \S", line)]
    if not tags:
        return result.returncode
    if tags != ["appstream-metadata-validation-failed"]:
        return 1
    # What lintian ran, on the package's files.
    with tempfile.TemporaryDirectory() as root:
        subprocess.run(["dpkg-deb", "-x", deb, root], check=True)
        validation = subprocess.run(["appstreamcli", "validate-tree", "--no-net", "--no-color",
                                     root], capture_output=True, text=True)
    print(validation.stdout, end="")
    if remarks(validation.stdout) != HOMEPAGE_ONLY:
        return 1
    print("allowed: the one remark is the homepage the project does not have yet")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
