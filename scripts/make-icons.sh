#!/bin/sh
# SPDX-FileCopyrightText: 2026 The budilnik authors
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Remakes the PNG icons in data/icons from their SVG drawings with
# rsvg-convert (librsvg2-bin). Sizes up to 24 px come from small.svg, the
# larger ones from the scalable icon. Usage: make-icons.sh [OUTPUT-FOLDER]
# (data/icons by default); the same librsvg gives the same files.
set -eu
here="$(cd "$(dirname "$0")/.." && pwd)"
id=io.github.budilnik.budilnik
icons="$here/data/icons"
out="${1:-$icons}"

for size in 16 22 24 32 48 64 128 256; do
    if [ "$size" -le 24 ]; then
        drawing="$icons/small.svg"
    else
        drawing="$icons/scalable/apps/$id.svg"
    fi
    mkdir -p "$out/${size}x${size}/apps"
    rsvg-convert --width "$size" --height "$size" --format png \
        --output "$out/${size}x${size}/apps/$id.png" "$drawing"
done
