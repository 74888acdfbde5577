#!/bin/sh
# SPDX-FileCopyrightText: 2026 The budilnik authors
# SPDX-License-Identifier: GPL-3.0-or-later
#
# The release tarball of a commit, as make dist makes it: the same bytes
# from two clones; unpacked, with no git history, it builds, passes the
# in-process tests and makes the same package as make package in a clone.
#   scripts/check-dist.sh [COMMIT]
set -eu
repo=$(cd "$(dirname "$0")/.." && pwd)
commit=$(git -C "$repo" rev-parse "${1:-HEAD}")
work=$(mktemp -d "${TMPDIR:-/tmp}/budilnik-dist.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

clone() {
    git clone -q --no-checkout "$repo" "$1"
    git -C "$1" -c advice.detachedHead=false checkout -q "$commit"
}
quietly() {
    log=$1; shift
    "$@" >"$log" 2>&1 || { tail -n 40 "$log" >&2; exit 1; }
}

echo "commit $commit"
clone "$work/one"
clone "$work/elsewhere/two"
quietly "$work/dist-one.log" make -C "$work/one" dist
quietly "$work/dist-two.log" make -C "$work/elsewhere/two" dist
tarball=$(ls "$work"/one/build/budilnik-*.tar.xz)
name=$(basename "$tarball")
if cmp -s "$tarball" "$work/elsewhere/two/build/$name"; then
    echo "identical twice: $name ($(stat -c %s "$tarball") bytes, sha256 $(sha256sum "$tarball" | cut -d' ' -f1))"
else
    echo "DIFFERENT: $name from two clones" >&2
    exit 1
fi

mkdir "$work/unpacked"
tar -C "$work/unpacked" -xJf "$tarball"
source=$(echo "$work"/unpacked/*)
[ ! -e "$source/.git" ] || { echo "the tarball has a .git" >&2; exit 1; }
echo "make package in the unpacked $(basename "$source"), with no .git (runs ctest -L unit)"
quietly "$work/tarball-package.log" make -C "$source" package
grep -E "tests passed|tests failed" "$work/tarball-package.log" | sed 's/^/  /'
echo "make package in a clone"
quietly "$work/clone-package.log" make -C "$work/one" package

from_tarball=$(ls "$source"/build/*.deb)
from_clone=$(ls "$work"/one/build/*.deb)
sum=$(sha256sum "$from_tarball" | cut -d' ' -f1)
if cmp -s "$from_tarball" "$from_clone"; then
    echo "identical: $(basename "$from_tarball") from the tarball and from the clone ($(stat -c %s "$from_tarball") bytes, sha256 $sum)"
else
    echo "DIFFERENT: the package from the tarball (sha256 $sum) and from the clone ($(sha256sum "$from_clone" | cut -d' ' -f1))" >&2
    exit 1
fi
