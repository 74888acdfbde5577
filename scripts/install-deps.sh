#!/bin/sh
# SPDX-FileCopyrightText: 2026 The budilnik authors
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs whatever of the named groups of debian-packages.txt is missing:
#   scripts/install-deps.sh build run
set -eu
cd "$(dirname "$0")/.."
[ $# -gt 0 ] || { echo "usage: $0 GROUP..." >&2; exit 2; }

packages=$(awk -v groups=" $* " '
    { sub(/#.*/, ""); gsub(/[ \t]+/, "") }
    /^\[.*\]$/ { group = substr($0, 2, length($0) - 2); known[group] = 1; next }
    $0 != "" && index(groups, " " group " ") { print }
    END {
        n = split(groups, wanted, " ")
        for (i = 1; i <= n; i++)
            if (!(wanted[i] in known)) { print "no group " wanted[i] > "/dev/stderr"; exit 1 }
    }' debian-packages.txt)

missing=""
for package in $packages; do
    dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null | grep -q '^ii' \
        || missing="$missing $package"
done
[ -z "$missing" ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
echo "Installing:$missing"
$sudo apt-get update
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
