#!/bin/sh
# SPDX-FileCopyrightText: 2026 The budilnik authors
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Usage: reuse_lint.sh SOURCE-DIR
#
# reuse lint on a copy of what git tracks in SOURCE-DIR: build trees and a
# packager's debian/ beside the sources are not the project's. Fails as
# reuse lint does.
set -eu

copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
git -C "$1" ls-files -z | tar -C "$1" --null --ignore-failed-read -T - -cf - | tar -C "$copy" -xf -
reuse --root "$copy" lint
