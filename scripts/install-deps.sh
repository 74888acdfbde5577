#!/bin/sh
# Installs whatever of debian-packages.txt is missing.
set -eu
cd "$(dirname "$0")/.."

missing=""
for package in $(sed 's/#.*//' debian-packages.txt); do
    dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null | grep -q '^ii' \
        || missing="$missing $package"
done
[ -z "$missing" ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
echo "Installing:$missing"
$sudo apt-get update
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
