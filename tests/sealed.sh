#!/bin/sh
# SPDX-FileCopyrightText: 2026 The budilnik authors
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Usage: sealed.sh COMMAND [ARG]...
#
# Runs one test sealed from the machine and from the person running it: a
# fresh folder holds its HOME, XDG_RUNTIME_DIR, XDG_*_HOME and TMPDIR, and
# its own sound configuration, and is removed afterwards. Every test of the
# suite goes through here; a test that wants something else sets it itself.
set -eu

folder=$(mktemp -d "${TMPDIR:-/tmp}/budilnik-test.XXXXXX")
cleanup() {
    # A test may leave folders it made read-only.
    chmod -R u+rwx "$folder" 2>/dev/null || true
    rm -rf "$folder"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

for name in home run config cache data state tmp sound; do
    mkdir -m 700 "$folder/$name"
done
export HOME="$folder/home"
export XDG_RUNTIME_DIR="$folder/run"
export XDG_CONFIG_HOME="$folder/config"
export XDG_CACHE_HOME="$folder/cache"
export XDG_DATA_HOME="$folder/data"
export XDG_STATE_HOME="$folder/state"
export TMPDIR="$folder/tmp"
# The system's data and configuration only: icon and sound themes, fonts,
# hicolor's index.theme. No flatpak, snap or desktop additions.
export XDG_DATA_DIRS=/usr/local/share:/usr/share
export XDG_CONFIG_DIRS=/etc/xdg

# The desktop session's: the tests start their own display, bus and sound.
unset DISPLAY WAYLAND_DISPLAY WAYLAND_SOCKET XAUTHORITY DBUS_SESSION_BUS_ADDRESS \
    SESSION_MANAGER DESKTOP_SESSION XDG_SESSION_TYPE XDG_SESSION_DESKTOP XDG_CURRENT_DESKTOP \
    XDG_SESSION_ID XDG_SESSION_CLASS XDG_SEAT XDG_VTNR XDG_MENU_PREFIX \
    KDE_FULL_SESSION KDE_SESSION_VERSION GNOME_DESKTOP_SESSION_ID \
    GTK_MODULES GTK_IM_MODULE QT_IM_MODULE XMODIFIERS \
    QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS \
    QT_AUTO_SCREEN_SCALE_FACTOR QT_ENABLE_HIGHDPI_SCALING QT_SCALE_FACTOR_ROUNDING_POLICY \
    QT_FONT_DPI QT_ACCESSIBILITY QT_LINUX_ACCESSIBILITY_ALWAYS_ON \
    QT_WAYLAND_DISABLE_WINDOWDECORATION QT_WAYLAND_SHELL_INTEGRATION \
    PULSE_SERVER PULSE_SINK PULSE_SOURCE PULSE_COOKIE PULSE_PROP PULSE_RUNTIME_PATH \
    PULSE_STATE_PATH PULSE_CONFIG_PATH PULSE_CLIENTCONFIG PIPEWIRE_REMOTE PIPEWIRE_RUNTIME_DIR \
    JACK_DEFAULT_SERVER ALSA_CARD ALSA_PCM_CARD ALSA_PCM_DEVICE ALSA_CONFIG_DIR \
    CANBERRA_DRIVER CANBERRA_DEVICE LANGUAGE

# Sound. ALSA's own configuration without the files it loads from the
# machine and the user (/etc/alsa/conf.d, where the PulseAudio and PipeWire
# hooks are, /etc/asound.conf, ~/.asoundrc), playing into nothing. A test
# that listens adds its own file after this one.
sound="$folder/sound"
alsa_conf=${BUDILNIK_SYSTEM_ALSA_CONF:-/usr/share/alsa/alsa.conf}
awk 'skip && /^\]/ { skip = 0; next }
     !done && /^@hooks[ \t]*\[/ { skip = 1; done = 1 }
     !skip' "$alsa_conf" >"$sound/alsa.conf"
printf 'pcm.!default { type null }\n' >>"$sound/alsa.conf"
export ALSA_CONFIG_PATH="$sound/alsa.conf"
export CANBERRA_DRIVER=alsa
# libpulse, loaded by whatever still asks for it, finds no server and
# starts none.
printf 'autospawn = no\ndefault-server = unix:%s/no-server\n' "$sound" >"$sound/pulse-client.conf"
export PULSE_CLIENTCONFIG="$sound/pulse-client.conf"
export PULSE_SERVER="unix:$sound/no-server"

status=0
"$@" || status=$?
exit "$status"
