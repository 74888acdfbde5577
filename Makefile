# SPDX-FileCopyrightText: 2026 The budilnik authors
# SPDX-License-Identifier: GPL-3.0-or-later

# make run      install what is missing to build and run, build, start the program
# make test     install what is missing, build, run the whole suite
# make package  build the Debian package into build/: a Release build for
#               /usr, checked by the in-process tests (no X server needed)
# PRESET=asan builds and tests with AddressSanitizer and UBSan instead.

PRESET ?= default
# CI treats warnings as errors.
WERROR ?= $(if $(CI),ON,OFF)
BUILD_DIR := $(if $(filter asan,$(PRESET)),build-asan,build)
PROGRAM := $(BUILD_DIR)/bin/budilnik
JOBS ?= $(shell nproc)

.PHONY: run test deps build package screenshots benchmark clean

run: DEPS = build run
run: build
	$(PROGRAM)

test: build
	ctest --preset $(PRESET)

build: deps
	cmake --preset $(PRESET) -DBUDILNIK_WERROR=$(WERROR) >/dev/null
	cmake --build --preset $(PRESET) -j $(JOBS)

# The groups of debian-packages.txt to install; all of them unless a target
# needs fewer.
DEPS ?= build run package test
deps:
	scripts/install-deps.sh $(DEPS)

package: DEPS = build package
# Time stamps in the package come from the last commit, so it matches what
# scripts/check-reproducible.sh builds.
COMMIT_TIME := $(shell git log -1 --format=%ct 2>/dev/null)
ifneq ($(COMMIT_TIME),)
package: export SOURCE_DATE_EPOCH ?= $(COMMIT_TIME)
endif
package: deps
	cmake --preset package -DBUDILNIK_WERROR=$(WERROR) >/dev/null
	cmake --build --preset package -j $(JOBS)
	ctest --preset package
	cpack --preset package

screenshots: build
	scripts/screenshots.py $(PROGRAM)

benchmark: build
	scripts/benchmark.py $(PROGRAM)

clean:
	rm -rf build build-asan build-package
