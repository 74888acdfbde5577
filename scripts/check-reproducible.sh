#!/bin/sh
# SPDX-FileCopyrightText: 2026 The budilnik authors
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Builds the package of the last commit twice, from clones in two folders of
# different names and depths, the second cloned and built under umask 077,
# and compares the stripped programs and the .debs byte for byte.
#   scripts/check-reproducible.sh [COMMIT]
set -eu
repo=$(cd "$(dirname "$0")/.." && pwd)
commit=$(git -C "$repo" rev-parse "${1:-HEAD}")
# Time stamps in the package come from the commit, not the clock.
SOURCE_DATE_EPOCH=$(git -C "$repo" log -1 --format=%ct "$commit")
export SOURCE_DATE_EPOCH
jobs=${JOBS:-$(nproc)}

work=$(mktemp -d "${TMPDIR:-/tmp}/budilnik-reproducible.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

build() {
    tree=$1
    umask "$2"
    git clone -q --no-checkout "$repo" "$tree"
    git -C "$tree" -c advice.detachedHead=false checkout -q "$commit"
    (
        cd "$tree"
        cmake --preset package >"$tree.log" 2>&1
        cmake --build --preset package -j "$jobs" >>"$tree.log" 2>&1
        cpack --preset package >>"$tree.log" 2>&1
    ) || { tail -n 30 "$tree.log" >&2; exit 1; }
    deb=$(ls "$tree"/build/*.deb)
    dpkg-deb -x "$deb" "$tree.root"
}

one=$work/a
two=$work/second/checkout-of-budilnik
mkdir -p "$(dirname "$two")"
echo "commit $commit, SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH"
echo "building in $one"
(build "$one" 022)
echo "building in $two, under umask 077"
(build "$two" 077)

status=0
compare() {
    what=$1 first=$2 second=$3
    sum=$(sha256sum "$first" | cut -d' ' -f1)
    if cmp -s "$first" "$second"; then
        echo "identical: $what ($(stat -c %s "$first") bytes, sha256 $sum)"
    else
        echo "DIFFERENT: $what"
        sha256sum "$first" "$second"
        cmp "$first" "$second" || true
        status=1
    fi
}
compare "stripped program usr/bin/budilnik" "$one.root/usr/bin/budilnik" "$two.root/usr/bin/budilnik"
helper=usr/libexec/budilnik/budilnik-chime
compare "stripped sound helper $helper" "$one.root/$helper" "$two.root/$helper"
compare "package $(basename "$(ls "$one"/build/*.deb)")" "$(ls "$one"/build/*.deb)" "$(ls "$two"/build/*.deb)"
exit $status
