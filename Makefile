# make run    install what is missing, build, start the program
# make test   install what is missing, build, run the whole suite
# PRESET=asan builds and tests with AddressSanitizer and UBSan instead.

PRESET ?= default
# CI treats warnings as errors.
WERROR ?= $(if $(CI),ON,OFF)
BUILD_DIR := $(if $(filter asan,$(PRESET)),build-asan,build)

.PHONY: run test deps build screenshots benchmark clean

run: build
	$(BUILD_DIR)/budilnik

test: build
	ctest --preset $(PRESET)

build: deps
	cmake --preset $(PRESET) -DBUDILNIK_WERROR=$(WERROR) >/dev/null
	cmake --build --preset $(PRESET) -j $$(nproc)

deps:
	scripts/install-deps.sh

screenshots: build
	scripts/screenshots.py $(BUILD_DIR)/budilnik

benchmark: build
	scripts/benchmark.py $(BUILD_DIR)/budilnik

clean:
	rm -rf build build-asan
