#!/bin/sh
# SPDX-FileCopyrightText: 2026 The budilnik authors
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Builds and installs the program as a distribution's package build may,
# with -DBUILD_TESTING=OFF, where Qt Test and Python are not to be had: in a
# mount namespace of its own, Qt Test's headers, CMake files and library and
# every python3 are covered by empty ones. As a check that they really are
# out of reach, a configure with the tests must then fail.
#   scripts/check-build-without-tests.sh
set -eu
repo=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/budilnik-no-tests.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
user=""
[ "$(id -u)" -eq 0 ] || user=--map-root-user

hidden=$( (dpkg -L qt6-base-dev | grep -E '/(QtTest|Qt6Test[^/]*|libQt6Test\.so.*)$'
           dpkg -L libqt6test6 | grep '\.so'
           ls -d /usr/bin/python3* /usr/local/bin/python3* 2>/dev/null) | sort -u)

# Hides the paths given and builds, in a mount namespace of its own.
check='
    work=$1 repo=$2; shift 2
    # The search path of a package build, without Pythons of the user.
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
    mkdir "$work/empty"; : >"$work/nothing"
    for path; do
        if [ -d "$path" ]; then mount --bind "$work/empty" "$path"
        elif [ -e "$path" ]; then mount --bind "$work/nothing" "$path"; fi
    done
    echo "hidden: $*"
    if python3 -c "" 2>/dev/null; then echo "python3 still runs" >&2; exit 1; fi
    cmake -S "$repo" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
        -DBUILD_TESTING=OFF -DBUDILNIK_WERROR=ON >"$work/log" 2>&1 \
        && cmake --build "$work/build" -j "$(nproc)" >>"$work/log" 2>&1 \
        && DESTDIR="$work/root" cmake --install "$work/build" --strip >>"$work/log" 2>&1 \
        || { tail -n 30 "$work/log" >&2; exit 1; }
    echo "BUILD_TESTING=OFF: configured, built and installed"
    if grep -rIl -e Qt6Test -e Qt6::Test -e python3 "$work/build" --include=*.cmake \
            --include=CMakeCache.txt --include=Makefile --include=*.make; then
        echo "the build still names Qt Test or Python" >&2; exit 1
    fi
    if cmake -S "$repo" -B "$work/with-tests" >"$work/log-with-tests" 2>&1; then
        echo "a configure with the tests found what should be hidden" >&2; exit 1
    fi
    echo "with the tests, as it should, the configure fails:"
    grep -A4 "CMake Error" "$work/log-with-tests" | sed "s/^/  | /"
'
if mountpoint -q /; then
    unshare $user --mount --propagation private sh -eu -c "$check" check "$work" "$repo" $hidden
else
    # A plain chroot, as of sbuild or pbuilder: / is a folder of the
    # machine's root, not a mount, so its propagation cannot be made
    # private. The check runs in a copy of the tree mounted in a private
    # tmpfs instead, so nothing it mounts reaches the machine.
    mkdir "$work/private"
    mount -t tmpfs -o mode=700 budilnik-no-tests "$work/private"
    trap 'umount -l "$work/private"; rm -rf "$work"' EXIT
    mount --make-private "$work/private"
    unshare --mount --propagation unchanged sh -eu -c '
        private=$1; shift
        mkdir "$private/root"
        mount --rbind / "$private/root"
        mount --make-rprivate "$private/root"
        exec chroot "$private/root" "$@"' sh "$work/private" \
        sh -eu -c "$check" check "$work" "$repo" $hidden
fi
ls -l "$work/root/usr/bin/budilnik"
