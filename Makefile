# SPDX-FileCopyrightText: 2026 The budilnik authors
# SPDX-License-Identifier: GPL-3.0-or-later

# make run      install what is missing to build and run, build, start the program
# make test     install what is missing, build, run the whole suite
# make package  build the Debian package into build/: a Release build for
#               /usr, checked by the in-process tests (no X server needed)
# make dist     the release tarball of the last commit, build/budilnik-VERSION.tar.xz
# PRESET=asan builds and tests with AddressSanitizer and UBSan instead,
# PRESET=tsan with ThreadSanitizer.

PRESET ?= default
# CI treats warnings as errors.
WERROR ?= $(if $(CI),ON,OFF)
BUILD_DIR := $(if $(filter asan tsan,$(PRESET)),build-$(PRESET),build)
PROGRAM := $(BUILD_DIR)/bin/budilnik
JOBS ?= $(shell nproc)

.PHONY: run test deps configure program build package dist screenshots benchmark clean

run: DEPS = build run
run: program
	$(PROGRAM)

test: build
	ctest --preset $(PRESET)

configure: deps
	cmake --preset $(PRESET) -DBUDILNIK_WERROR=$(WERROR) >/dev/null

# Only the program and its chime: the test programs wait for make test.
program: configure
	cmake --build --preset $(PRESET) -j $(JOBS) --target budilnik budilnik_sounds

build: configure
	cmake --build --preset $(PRESET) -j $(JOBS)

# The groups of debian-packages.txt to install; all of them unless a target
# needs fewer.
DEPS ?= build run package test
deps:
	scripts/install-deps.sh $(DEPS)

package: DEPS = build package
# Time stamps in the package come from the last commit, so it matches what
# scripts/check-reproducible.sh builds. A release tarball has no history:
# git archive wrote the commit's time into packaging/source-date-epoch.
COMMIT_TIME := $(or $(shell sed -n 's/^\([0-9][0-9]*\)$$/\1/p' packaging/source-date-epoch),\
                    $(shell git log -1 --format=%ct 2>/dev/null))
ifneq ($(COMMIT_TIME),)
package: export SOURCE_DATE_EPOCH ?= $(COMMIT_TIME)
endif
package: deps
	cmake --preset package -DBUDILNIK_WERROR=$(WERROR) >/dev/null
	cmake --build --preset package -j $(JOBS)
	ctest --preset package
	cpack --preset package

# The tarball is the same bytes wherever and whenever it is made: git archive
# sorts the entries and dates them by the commit; the modes are fixed here,
# not taken from the user's tar.umask; xz runs single-threaded at a fixed
# level.
VERSION := $(shell sed -n 's/^project.budilnik VERSION \([^ ]*\).*/\1/p' CMakeLists.txt)
DIST := build/budilnik-$(VERSION).tar.xz
dist:
	mkdir -p build
	git -c tar.umask=022 archive --format=tar --prefix=budilnik-$(VERSION)/ HEAD \
	    | xz -9e -T1 -c >$(DIST).tmp
	mv $(DIST).tmp $(DIST)
	@echo "$(DIST): sha256 $$(sha256sum $(DIST) | cut -d' ' -f1)"

screenshots: build
	scripts/screenshots.py $(PROGRAM)

benchmark: build
	scripts/benchmark.py $(PROGRAM)

clean:
	rm -rf build build-asan build-tsan build-package
