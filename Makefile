# Thin entry points; the build itself lives in CMake (see CMakePresets.json).
PRESET ?= default
# The preset's own folder, its binaryDir in CMakePresets.json: build/ for the default, build-NAME/
# for every other (`make PRESET=debug run` builds and runs build-debug/).
BUILD_DIR := $(if $(filter default,$(PRESET)),build,build-$(PRESET))
# What building and running the Linux programs needs: `make`, `make run`.
BUILD_PACKAGES := cmake ninja-build g++ pkg-config qt6-base-dev libcli11-dev
# What `make package` adds: dpkg-shlibdeps, which works out the package's dependencies from the
# programs.
PACKAGE_PACKAGES := dpkg-dev
# What only the tests need: GoogleTest; clang and its run-times for the fuzz targets; lintian;
# desktop-file-utils, which checks the desktop entry and the file types it opens; and a virtual
# display with the X tools that watch the installed window program come up.
TEST_PACKAGES := libgtest-dev libgmock-dev clang libclang-rt-14-dev lintian desktop-file-utils xvfb x11-utils
# The Windows side: the MinGW-w64 cross compilers, CLI11 and GoogleTest's sources for them, and
# 64-bit Wine to run the tests.
WINDOWS_PACKAGES := cmake ninja-build libcli11-dev libgtest-dev g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine64
# For the Windows tests only: the virtual display that the Windows window program's tests start
# under Wine, the X tool that looks for the 32-bit window on it, and the fonts Wine draws those
# windows in.
WINDOWS_TEST_PACKAGES := xvfb x11-utils fonts-wine
# For the Windows zip only.
DIST_PACKAGES := zip

.PHONY: all build configure deps deps-package deps-test deps-windows deps-windows-test deps-dist install-missing \
	test test-unit test-asan test-fuzz windows test-windows test-windows32 dist-windows package run bench clean

all: build

deps:
	@$(MAKE) --no-print-directory install-missing PACKAGES="$(BUILD_PACKAGES)"
deps-package:
	@$(MAKE) --no-print-directory install-missing PACKAGES="$(BUILD_PACKAGES) $(PACKAGE_PACKAGES)"
deps-test:
	@$(MAKE) --no-print-directory install-missing PACKAGES="$(BUILD_PACKAGES) $(PACKAGE_PACKAGES) $(TEST_PACKAGES)"
deps-windows:
	@$(MAKE) --no-print-directory install-missing PACKAGES="$(WINDOWS_PACKAGES)"
deps-windows-test:
	@$(MAKE) --no-print-directory install-missing PACKAGES="$(WINDOWS_PACKAGES) $(WINDOWS_TEST_PACKAGES)"
deps-dist:
	@$(MAKE) --no-print-directory install-missing PACKAGES="$(WINDOWS_PACKAGES) $(DIST_PACKAGES)"

install-missing:
	@missing=""; \
	for p in $(PACKAGES); do \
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

configure: deps $(BUILD_DIR)/build.ninja

build: configure
	cmake --build --preset $(PRESET)

# Every test: the suite in the normal build (the Debian package among it), the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, each fuzz target for a bounded time, then the
# Windows side.
test: test-unit test-asan test-fuzz test-windows

# Configured again: a tree first configured by `make run`, before GoogleTest was installed, has
# no tests until then.
test-unit: deps-test
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET)
	ctest --preset $(PRESET)

test-asan: deps-test
	@[ -f build-asan/build.ninja ] || cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan

FUZZ_SECONDS ?= 60
test-fuzz: deps-test
	@[ -f build-fuzz/build.ninja ] || cmake --preset fuzz
	cmake --build --preset fuzz
	FUZZ_SECONDS=$(FUZZ_SECONDS) ctest --preset fuzz

# Windows: the 32-bit programs as shipped, and the same sources for 64-bit Windows, whose tests
# run under Wine (32-bit code cannot run on every Linux machine).
windows: deps-windows
	@[ -f build-windows/build.ninja ] || cmake --preset windows
	cmake --build --preset windows
	@[ -f build-windows-x64/build.ninja ] || cmake --preset windows-x64 -DVFS_LINUX_BUILD_DIR=$(CURDIR)/$(BUILD_DIR)
	cmake --build --preset windows-x64

# The files of the 32-bit programs are checked; the 64-bit build runs every Windows test, with
# the tree that the Linux build writes compared against the Windows one.
test-windows: deps-windows-test windows build
	ctest --preset windows
	ctest --preset windows-x64

# The 32-bit programs as shipped, run for real: the core test programs of build-windows,
# vfsunpack.exe end to end and the window started once with an archive, under 32-bit Wine in an
# i386 world of its own below WINDOWS32_ROOT (made on first use, as root; i386 code emulated by
# qemu where the kernel refuses it). Far too slow for `make test`; `make clean` keeps the root.
WINDOWS32_ROOT ?= $(CURDIR)/build-windows32-root
test-windows32: deps-windows-test
	@[ -f build-windows/build.ninja ] || cmake --preset windows
	cmake --build --preset windows
	tests/windows/windows32.sh build-windows $(WINDOWS32_ROOT)

# What a Windows user unpacks and runs: build-windows/brimvale-vfs-unpacker-windows.zip, from the
# 32-bit build alone.
dist-windows: deps-dist
	@[ -f build-windows/build.ninja ] || cmake --preset windows
	cmake --build --preset windows --target dist

# The Debian package: build/package/brimvale-vfs-unpacker_VERSION_ARCH.deb.
package: deps-package build
	cmake --build --preset $(PRESET) --target package

# Only what runs: the two programs and the sample archive, not the tests.
run: configure
	cmake --build --preset $(PRESET) --target brimvale-vfs-unpacker vfsunpack
	$(BUILD_DIR)/bin/brimvale-vfs-unpacker

bench: build
	BENCH_BUILD_DIR="$${BENCH_BUILD_DIR:-$(CURDIR)/$(BUILD_DIR)}" bench/run.sh

# Every preset's folder, whichever PRESET says.
clean:
	rm -rf build build-debug build-asan build-fuzz build-windows build-windows-x64
