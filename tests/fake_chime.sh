#!/bin/sh
# SPDX-FileCopyrightText: 2026 The budilnik authors
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Stands in for budilnik-chime in the sound plan's tests, with its command
# line and its lines: budilnik-chime [--driver DRIVER] FILE. Each run
# appends "PID DRIVER FILE" to FAKE_CHIME_LOG (DRIVER "default" without
# --driver) and ends as the next word of FAKE_CHIME_OUTCOMES says, one word
# a run: played, file, device, hang (before it plays), stuck (with its
# driver open, before it plays), stall (while it plays), crash, abort,
# library, noisy (played, with much on standard error), odd (an exit code
# with no line), muted and zero (played, to an output "Alarm sink" muted or
# at volume 0), repeat (says "playing" again and again), flood (standard
# output with no newline, without end), longline (one line of 5000 bytes),
# fork (starts a child that holds its pipes, then fails as a device),
# forkhang (the same, then hangs), long:N (plays for N s), playedchild
# (played, leaving a child that writes "written" to FAKE_CHIME_LOG.after
# once the stand-in has ended, as ALSA's output to a pipe finishes after
# it). The children's PIDs go to FAKE_CHIME_LOG.children. Its default
# driver is FAKE_CHIME_CHOOSES; "alsa:pulse" is ALSA whose default device
# leads into PulseAudio.
ulimit -c 0
asked=default
if [ "$1" = --driver ]; then
    asked=$2
    shift 2
fi
driver=$asked
[ "$driver" = default ] && driver=$FAKE_CHIME_CHOOSES
server=
case $driver in
alsa:*) server=${driver#alsa:}; driver=alsa ;;
esac
run=$(wc -l <"$FAKE_CHIME_LOG")
echo "$$ $asked $1" >>"$FAKE_CHIME_LOG"
set -- $FAKE_CHIME_OUTCOMES
shift "$run"
case $driver in
alsa) reason="Invalid argument" ;;
*) reason="Not available" ;;
esac
case $1 in
fork | forkhang)
    sleep 600 &
    echo $! >>"$FAKE_CHIME_LOG.children"
    ;;
esac
case $1 in
hang | forkhang) exec sleep 600 ;;
library)
    echo "library libcanberra.so.0: cannot open shared object file: No such file or directory"
    exit 3
    ;;
odd) exit 5 ;;
esac
echo "driver $driver"
[ -n "$server" ] && echo "server $server"
case $1 in
played) echo playing; echo played ;;
muted | zero) echo playing; echo "output $1 Alarm sink"; echo played ;;
stuck) exec sleep 600 ;;
noisy)
    echo "ALSA lib pcm.c:2664:(snd_pcm_open_noupdate) Unknown PCM default" >&2
    head -c 200000 /dev/zero | tr '\0' x >&2
    echo playing
    echo played
    ;;
file) echo "file libcanberra: File or data corrupt"; exit 1 ;;
device) echo "device libcanberra: $reason"; exit 2 ;;
stall) echo playing; exec sleep 600 ;;
repeat) while :; do echo playing; sleep 0.2; done ;;
flood) echo playing; yes x | tr -d '\n' ;;
longline) echo playing; head -c 5000 /dev/zero | tr '\0' x; echo; exec sleep 600 ;;
fork) echo "device libcanberra: $reason"; exit 2 ;;
long:*) echo playing; sleep "${1#long:}"; echo played ;;
playedchild)
    parent=$$
    (while kill -0 "$parent" 2>/dev/null; do sleep 0.05; done; echo written >"$FAKE_CHIME_LOG.after") &
    echo $! >>"$FAKE_CHIME_LOG.children"
    echo playing
    echo played
    ;;
crash) kill -SEGV $$ ;;
abort) kill -ABRT $$ ;;
*) echo "fake_chime.sh: no outcome for run $run" >&2; exit 70 ;;
esac
