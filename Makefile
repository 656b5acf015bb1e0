# Thin entry points; the build itself lives in CMake (see CMakePresets.json).
PRESET ?= default
BUILD_DIR := build
DEBIAN_PACKAGES := cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev clang libclang-rt-14-dev qt6-base-dev

.PHONY: all build deps test test-unit test-asan test-fuzz run bench clean

all: build

deps:
	@missing=""; \
	for p in $(DEBIAN_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -z "$$missing" ]; then exit 0; fi; \
	if [ "$$(id -u)" = 0 ]; then \
	  echo "Installing:$$missing"; \
	  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $$missing; \
	else \
	  echo "Missing Debian packages:$$missing"; \
	  echo "Install them with: sudo apt-get install$$missing"; exit 1; \
	fi

$(BUILD_DIR)/build.ninja: CMakeLists.txt CMakePresets.json
	cmake --preset $(PRESET)

build: deps $(BUILD_DIR)/build.ninja
	cmake --build --preset $(PRESET)

# Every test: the suite in the normal build, the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, then each fuzz target for a bounded time.
test: test-unit test-asan test-fuzz

test-unit: build
	ctest --preset $(PRESET)

test-asan: deps
	@[ -f build-asan/build.ninja ] || cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan

FUZZ_SECONDS ?= 60
test-fuzz: deps
	@[ -f build-fuzz/build.ninja ] || cmake --preset fuzz
	cmake --build --preset fuzz
	FUZZ_SECONDS=$(FUZZ_SECONDS) ctest --preset fuzz

run: build
	$(BUILD_DIR)/bin/brimvale-vfs-unpacker

bench: build
	bench/run.sh

clean:
	rm -rf $(BUILD_DIR) build-asan build-fuzz
