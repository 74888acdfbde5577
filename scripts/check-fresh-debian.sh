#!/bin/sh
# SPDX-FileCopyrightText: 2026 The budilnik authors
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Tries a commit as a new user would on a fresh Debian 12 or 13, or on sid:
# a minimal bookworm, trixie or sid (debootstrap --variant=minbase) with only
# git, make and ca-certificates added, a clone, then make package and
# make run, each installing what it needs itself, with warnings as errors,
# as CI builds; then make deps, and make test as an ordinary user in a clone
# of its own, which must leave the machine as it found it
# (tests/machine_state.py). Prints how long each took and which packages
# each installed.
#   sudo scripts/check-fresh-debian.sh [--suite bookworm|trixie|sid] [COMMIT]
#
# The Debian mirror is the one this machine's apt uses (MIRROR=URL to choose
# another); JOBS=N builds with N jobs, not one a CPU. make run gets an Xvfb
# of this machine, reached through its abstract socket; the window must come
# up, then the program is stopped.
# Everything runs in a mount namespace of its own, so nothing mounted for the
# chroot outlives the script, even when it is killed. What the script itself
# needs of this machine (debootstrap, Xvfb, xdotool) it installs if missing.
set -eu
repo=$(cd "$(dirname "$0")/.." && pwd)
suite=bookworm
if [ "${1:-}" = --suite ]; then
    suite=${2:?}; shift 2
fi
case $suite in
    bookworm) release="Debian 12" ;;
    trixie) release="Debian 13" ;;
    sid) release="Debian sid" ;;
    *) echo "$0: --suite is bookworm, trixie or sid" >&2; exit 2 ;;
esac
# sid's Release file on a mirror can be past its Valid-Until, which apt
# refuses (debootstrap checks only the signature).
no_valid_until=""
[ "$suite" != sid ] || no_valid_until=1
# Since systemd 254, pam_systemd gives the user of a session on a local seat
# CAP_WAKE_ALARM as an ambient capability: the user's run has it where a
# desktop session of that release would.
session_caps=""
[ "$suite" = bookworm ] || session_caps="--inh-caps=+wake_alarm --ambient-caps=+wake_alarm"
commit=$(git -C "$repo" rev-parse "${1:-HEAD}")
[ "$(id -u)" -eq 0 ] || { echo "$0: debootstrap and chroot need root" >&2; exit 2; }
missing=""
for tool in debootstrap:debootstrap Xvfb:xvfb xdotool:xdotool; do
    command -v "${tool%%:*}" >/dev/null || missing="$missing ${tool#*:}"
done
if [ -n "$missing" ]; then
    echo "installing on this machine:$missing"
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq --no-install-recommends $missing >/dev/null
fi
command -v unshare >/dev/null || { echo "$0: needs unshare" >&2; exit 2; }

# The first URI apt reads bookworm's main from, in either sources format:
# the same archive has trixie and sid.
host_mirror() {
    cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
        awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i !~ /^\[/ && $i !~ /\]$/) break
                           if ($(i + 1) == "bookworm") { print $i; exit } }'
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -e "$f" ] && awk -v RS= '/(^|\n)Suites:[^\n]*[ \t]bookworm([ \t]|\n|$)/ &&
                                   /(^|\n)Types:[^\n]*[ \t]deb([ \t]|\n|$)/ {
            if (match($0, /(^|\n)URIs:[ \t]*[^ \t\n]+/)) {
                uri = substr($0, RSTART, RLENGTH); sub(/.*URIs:[ \t]*/, "", uri); print uri; exit } }' "$f"
    done
}
mirror=${MIRROR:-$(host_mirror | head -n 1)}
[ -n "$mirror" ] || { echo "$0: no bookworm mirror in /etc/apt; set MIRROR" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/var/tmp}/budilnik-fresh.XXXXXX")
root=$work/root
log=$work/log
xvfb_pid=""
cleanup() {
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
    # The mounts were made in a namespace that is gone by now; remove the
    # tree only if that is really so.
    if findmnt -rn -o TARGET | grep -q "^$root"; then
        echo "$0: still mounted under $root, left in place" >&2
    else
        rm -rf --one-file-system "$work"
    fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.0f", b - a }'; }

echo "commit $commit"
echo "debootstrap --variant=minbase $suite, with git, make and ca-certificates"
start=$(now)
debootstrap --variant=minbase --include=git,make,ca-certificates "$suite" "$root" "$mirror" \
    >"$log.debootstrap" 2>&1 || { tail -n 30 "$log.debootstrap" >&2; exit 1; }
echo "  $(seconds "$start" "$(now)") s, $(chroot "$root" dpkg-query -W | wc -l) packages"
# No services start inside the chroot.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"
cp /etc/resolv.conf "$root/etc/resolv.conf"
# And apt in the chroot, which make package and make test call, as well.
[ -z "$no_valid_until" ] ||
    echo 'Acquire::Check-Valid-Until "false";' >"$root/etc/apt/apt.conf.d/50budilnik-valid-until"

git clone -q --no-checkout "$repo" "$root/root/budilnik"
# The suite's user, with a clone of its own.
chroot "$root" useradd -m -s /bin/sh tester
git clone -q --no-checkout "$repo" "$root/home/tester/budilnik"
chroot "$root" chown -R tester:tester /home/tester/budilnik

# A display for make run: Xvfb picks a free number and tells it.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$log.xvfb" 2>&1 &
xvfb_pid=$!
exec 3>&-
display=""
for _ in $(seq 100); do
    display=$(cat "$work/display")
    display=${display:+:$display}
    [ -n "$display" ] && break
    sleep 0.1
done
[ -n "$display" ] || { echo "$0: Xvfb did not start" >&2; cat "$log.xvfb" >&2; exit 1; }

# Inside a private mount namespace: the file systems a desktop program and
# its tests need, then the steps in the chroot, each timed, with the packages
# it installed; unmounted again however the steps end.
cat >"$work/inner.sh" <<'EOF'
set -u
root=$1 commit=$2 display=$3 results=$4 session_caps=$5
mounted=""
umount_all() {
    for target in $mounted; do umount -l "$target" 2>/dev/null || true; done
}
trap umount_all EXIT
trap 'exit 1' INT TERM HUP
on() {
    mount "$@" || exit 1
    eval "target=\${$#}"
    mounted="$target $mounted"
}
# The root a mount point of its own, as on a machine: unshare and mount
# --make-private, which the package test uses, refuse a root that is not one.
on --bind "$root" "$root"
on -t proc proc "$root/proc"
on --bind /dev "$root/dev"
mount --make-rslave "$root/dev"
on -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts"
on -t tmpfs -o mode=1777 shm "$root/dev/shm"
on -t sysfs sys "$root/sys"
on -t tmpfs -o mode=1777 tmp "$root/tmp"
# As systemd-tmpfiles makes it on a booted machine, for the X servers.
mkdir -m 1777 "$root/tmp/.X11-unix"
on -t tmpfs -o mode=755 run "$root/run"

in_chroot() {
    chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin \
        TERM=dumb CI=true ${JOBS:+JOBS=$JOBS} sh -c 'cd /root/budilnik && exec "$@"' sh "$@"
}
now() { date +%s.%N; }
packages() { chroot "$root" dpkg-query -W -f '${binary:Package}\n' | sort; }
# step NAME COMMAND...: runs it, and notes its status, start, end and the
# packages it installed.
step() {
    name=$1; shift
    packages >"$results/before"
    start=$(now)
    "$@" >"$results/log.$name" 2>&1
    status=$?
    end=$(now)
    packages >"$results/after"
    comm -13 "$results/before" "$results/after" >"$results/installed.$name"
    echo "$name $status $start $end" >>"$results/times"
    return $status
}
# make run, until its window is on the display; then the program is stopped.
run_until_window() {
    in_chroot env DISPLAY="$display" make run &
    make=$!
    window=""
    while kill -0 $make 2>/dev/null; do
        window=$(DISPLAY=$display xdotool search --classname '^budilnik$' 2>/dev/null | head -n 1)
        [ -n "$window" ] && break
        sleep 0.2
    done
    if [ -z "$window" ]; then
        wait $make
        echo "make run ended with no window (exit $?)"
        return 1
    fi
    echo "window $window is up after $(awk -v a="$start" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }') s"
    program=$(DISPLAY=$display xdotool getwindowpid "$window")
    # Ours: the program in the chroot.
    [ "$(readlink "/proc/$program/root")" = "$root" ] || { echo "pid $program is not ours"; return 1; }
    kill "$program"
    wait $make
    echo "stopped; make run exited with $?"
}

# The suite as its user, in the chroot entered by pivot_root rather than
# chroot, as a container is: the kernel refuses user namespaces, which the
# package test makes as a user, to a chrooted process. Root watches what it
# leaves outside the build tree.
as_tester_watched() {
    unshare --mount --propagation private sh -c \
        'cd "$1" && pivot_root . mnt && cd / && umount -l /mnt && shift && exec "$@"' sh "$root" \
        /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin TERM=dumb CI=true ${JOBS:+JOBS=$JOBS} \
        python3 /home/tester/budilnik/tests/machine_state.py --home /home/tester \
            --skip /home/tester/budilnik -- \
        setpriv --reuid=tester --regid=tester --init-groups $session_caps \
            env HOME=/home/tester USER=tester LOGNAME=tester \
        sh -c 'cd ~/budilnik && exec "$@"' sh "$@"
}

in_chroot git -c advice.detachedHead=false checkout -q "$commit" || exit 1
step package in_chroot make package; package=$?
step run run_until_window; run=$?
# Installing what the suite needs stays root's.
step deps in_chroot make deps; deps=$?
chroot "$root" setpriv --reuid=tester --regid=tester --init-groups env HOME=/home/tester \
    git -C /home/tester/budilnik -c advice.detachedHead=false checkout -q "$commit" || exit 1
step test as_tester_watched make test; test=$?
[ $package -eq 0 ] && [ $run -eq 0 ] && [ $deps -eq 0 ] && [ $test -eq 0 ]
EOF

results=$work/results
mkdir "$results"
set +e
unshare --mount --propagation private sh "$work/inner.sh" "$root" "$commit" "$display" "$results" \
    "$session_caps"
status=$?
set -e

while read -r name step_status start end; do
    echo "make $name: $(seconds "$start" "$end") s, exit $step_status"
    if [ -s "$results/installed.$name" ]; then
        echo "  installed $(wc -l <"$results/installed.$name") packages: $(tr '\n' ' ' <"$results/installed.$name")"
    else
        echo "  installed nothing"
    fi
    if [ "$name" = run ]; then
        grep -E '^(window|stopped|make run ended)' "$results/log.run" | sed 's/^/  /' || true
    fi
    if [ "$name" = test ]; then
        echo "  as the user tester"
        sed -n '/^machine_state:/,$p' "$results/log.test" | sed 's/^/  /'
    fi
    [ "$step_status" -eq 0 ] || tail -n 60 "$results/log.$name" | sed 's/^/  | /'
done <"$results/times"
if [ -n "${KEEP_LOGS:-}" ]; then
    mkdir -p "$KEEP_LOGS"
    cp "$results"/log.* "$results"/installed.* "$KEEP_LOGS"/
fi
if [ $status -eq 0 ]; then echo "fresh $release: all passed"; else echo "fresh $release: FAILED"; fi
exit $status
