#!/bin/sh
# SPDX-FileCopyrightText: 2026 The budilnik authors
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Usage: lintian.sh PACKAGE-DIR
#
# lintian on the .deb in PACKAGE-DIR. Any tag fails, down to the pedantic
# ones: fix it, or override it in the package with the reason.
set -eu

exec lintian --pedantic --info --fail-on error,warning,info,pedantic "$1"/*.deb
