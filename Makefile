# The two commands of the README, and a few more. Each installs what is missing first.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# The window: Qt 6 Widgets (its CMake files want the GL and Vulkan headers), Qt Multimedia to
# play, a Japanese font whose metrics keep the dialog's proportions; Xvfb to run it without a screen.
GUI_PACKAGES = qt6-base-dev qt6-multimedia-dev libgl-dev libvulkan-dev qt6-qpa-plugins fonts-ipafont-gothic xvfb xauth
# The tests' references: sox and ffmpeg write every format the filtered conversion reads and are
# its reference decoders and resampler, sox's mu-law and IMA ADPCM coders, espeak-ng's speech,
# avr-gcc with avr-libc for the player built for the ATmega328P, simavr to run it there, the
# Arduino core to build headers in a real sketch, pyatspi with the accessibility bus and a session
# bus to drive the window by its names, file for dpkg-shlibdeps in the package test (each test
# skips with a message without them).
TEST_PACKAGES = file sox ffmpeg espeak-ng gcc-avr avr-libc arduino-core-avr simavr python3-pyatspi at-spi2-core dbus-daemon dbus-bin
# The sound libraries, built once from Debian's source packages into a cache outside the clone
# (scripts/build-linux-deps) and linked in, so that the bytes are those of Windows and the page on
# any processor. A recipe line starts with $(SOUND) and hands $(SOUND_ARGS) to CMake.
SOUND_PACKAGES = dpkg-dev xz-utils bzip2
SOUND = ./scripts/install-deps $(SOUND_PACKAGES) && prefix=$$(JOBS=$(JOBS) ./scripts/build-linux-deps) &&
SOUND_ARGS = -DQUAVEL_PINNED_PREFIX=$$prefix -DQUAVEL_LINK_SOUND_LIBS=ON
# How long `make fuzz` runs each target, in seconds; new corpus entries stay in
# build/fuzz-corpus/TARGET.
FUZZ_SECONDS ?= 150
FUZZ_CORPUS ?= build/fuzz-corpus
FUZZ_FLAGS = -max_total_time=$(FUZZ_SECONDS) -max_len=65536 -timeout=20 -rss_limit_mb=2048 -print_final_stats=1
# The public WAV corpus beside the project, read as seeds when it is there.
SHARED_WAV := $(wildcard ../shared/corpus/wav)

.PHONY: all deps build run install test test-core test-asan fuzz bench package screenshot clean web serve-web test-web test-web-core screenshot-web windows test-windows windows-qt

all: build

deps:
	@./scripts/install-deps $(GUI_PACKAGES)

build: deps
	@$(SOUND) cmake --preset release $(SOUND_ARGS) >/dev/null
	cmake --build --preset release -j $(JOBS)

run: build
	@[ -n "$$DISPLAY$$WAYLAND_DISPLAY" ] || { echo "make run: no display (DISPLAY is unset); try: xvfb-run make run" >&2; exit 1; }
	./build/release/quavel

# quavel-cli, the window, the man page, the desktop entry and icons, and the CMake package, under
# PREFIX (DESTDIR in front for a staged install).
PREFIX ?= /usr/local
install: build
	cmake --install build/release --prefix "$(PREFIX)"

test: deps
	@./scripts/install-deps $(TEST_PACKAGES)
	@$(SOUND) cmake --preset dev $(SOUND_ARGS) >/dev/null
	cmake --build --preset dev -j $(JOBS)
	ctest --preset test -j $(JOBS)

# The quick path: the core's and quavel-cli's tests without Qt, the window or the suites that build
# firmware and packages (build/core). Only the core's packages are installed; a test whose
# reference tool (sox, ffmpeg, avr-gcc) is missing skips with a message. make test is the whole.
test-core:
	@./scripts/install-deps
	@$(SOUND) cmake --preset core $(SOUND_ARGS) >/dev/null
	cmake --build --preset core -j $(JOBS)
	ctest --preset core -j $(JOBS)

# The Debian packages: build/release/quavel-cli_VERSION_ARCH.deb (the command line, its man page
# and the CMake package, no Qt) and quavel_VERSION_ARCH.deb (the window, which depends on
# quavel-cli); dpkg-shlibdeps (dpkg-dev) and file work out the libraries each needs.
package: deps
	@./scripts/install-deps dpkg-dev file
	@$(SOUND) cmake --preset release $(SOUND_ARGS) >/dev/null
	cmake --build --preset release -j $(JOBS)
	rm -f build/release/*.deb
	cd build/release && cpack -G DEB

# The pictures in the README: the real window under Xvfb, framed by a window manager (openbox),
# with a file loaded; then with the More panel open and a sentence spoken by espeak-ng (22050 Hz)
# loaded in High quality.
screenshot: deps
	@./scripts/install-deps openbox espeak-ng
	@$(SOUND) cmake --preset dev $(SOUND_ARGS) >/dev/null
	cmake --build --preset dev -j $(JOBS) --target quavel-screenshot
	mkdir -p build/screenshot
	espeak-ng -w build/screenshot/speech.wav "Quavel turns this sentence into bytes for a small board to play."
	xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" sh -c \
	  'openbox --config-file /dev/null >/dev/null 2>&1 & sleep 1; ./build/dev/quavel-screenshot docs/screenshot.png $(ABOUT) && \
	   ./build/dev/quavel-screenshot --more build/screenshot/speech.wav docs/screenshot-more.png'

# Every test built and run under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps
	@./scripts/install-deps $(TEST_PACKAGES)
	@$(SOUND) cmake --preset asan $(SOUND_ARGS) >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

# Arbitrary bytes for FUZZ_SECONDS each, under the sanitizers: quavel_fuzz_exact feeds the WAV
# reader and the exact conversion (seeds: build/fuzz-seeds/wav), quavel_fuzz_filtered the
# filtered conversion (seeds: every format libsndfile reads).
fuzz:
	@./scripts/install-deps clang libclang-rt-14-dev
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	rm -rf build/fuzz-seeds && mkdir -p build/fuzz-seeds build/fuzz-artifacts $(FUZZ_CORPUS)/exact $(FUZZ_CORPUS)/filtered
	./build/fuzz/fuzz/quavel_fuzz_seeds build/fuzz-seeds
	./build/fuzz/fuzz/quavel_fuzz_exact $(FUZZ_FLAGS) -artifact_prefix=build/fuzz-artifacts/exact- \
	  $(FUZZ_CORPUS)/exact build/fuzz-seeds/wav $(SHARED_WAV)
	./build/fuzz/fuzz/quavel_fuzz_filtered $(FUZZ_FLAGS) -artifact_prefix=build/fuzz-artifacts/filtered- \
	  $(FUZZ_CORPUS)/filtered build/fuzz-seeds $(SHARED_WAV)

# The benchmark: the release build with its tools, the micro-benchmarks, then the table of
# quavel-cli side by side with xxd, sox and the write floor. Not part of test or CI.
bench: deps
	@./scripts/install-deps libbenchmark-dev sox xxd ffmpeg espeak-ng
	@$(SOUND) cmake --preset release -DQUAVEL_BUILD_BENCH=ON $(SOUND_ARGS) >/dev/null
	cmake --build --preset release -j $(JOBS) --target quavel-cli quavel-bench-wav quavel-bench-pairs quavel-bench-micro quavel-bench-quality quavel-bench-ima quavel-bench-level quavel-window-memory
	./build/release/bench/quavel-bench-micro --benchmark_min_time=0.1
	./bench/run build/release

# The page: quavel-cli as a WebAssembly module (quavel.js, quavel.wasm, made with Debian's
# emscripten) beside web/'s files, in build/web/, a folder any static web server can serve. The
# sound libraries are built once from Debian's source packages into a cache outside the clone
# (scripts/build-web-deps); emcc's tools run under node, which finds acorn in NODE_PATH.
WEB_PACKAGES = emscripten dpkg-dev python3
WEB_ENV = NODE_PATH=/usr/share/nodejs
web:
	@./scripts/install-deps $(WEB_PACKAGES)
	@prefix=$$(./scripts/build-web-deps) && export PKG_CONFIG_LIBDIR=$$prefix/lib/pkgconfig PKG_CONFIG_PATH= && \
	  if ! grep -q "^CMAKE_PREFIX_PATH:[A-Z]*=$$prefix$$" build/web-cmake/CMakeCache.txt 2>/dev/null; then \
	    $(WEB_ENV) cmake --preset web -DCMAKE_FIND_ROOT_PATH=$$prefix -DCMAKE_PREFIX_PATH=$$prefix -DQUAVEL_PINNED_PREFIX=$$prefix \
	      -DCMAKE_CROSSCOMPILING_EMULATOR=$$prefix/bin/node-run >/dev/null; \
	  fi && \
	  $(WEB_ENV) cmake --build --preset web -j $(JOBS) --target quavel-cli
	rm -rf build/web && mkdir -p build/web
	cp build/web-cmake/quavel.js build/web-cmake/quavel.wasm build/web/
	if [ -d web ]; then cp -R web/. build/web/; fi

# build/web on this machine only.
WEB_PORT ?= 8080
serve-web: web
	python3 -m http.server --bind 127.0.0.1 --directory build/web $(WEB_PORT)

# The module against the native quavel-cli (build/dev): the same bytes for a table of files and
# settings, and the time of a 10-minute stereo file in each.
test-web-core: deps web
	@./scripts/install-deps $(TEST_PACKAGES)
	@$(SOUND) cmake --preset dev $(SOUND_ARGS) >/dev/null
	cmake --build --preset dev -j $(JOBS) --target quavel-cli
	$(WEB_ENV) node --no-experimental-fetch --test tests/webcore/

# The page in Debian's chromium, headless, driven over the DevTools protocol (tests/web/browser.js,
# no package from npm), held to the native quavel-cli's bytes. WEB_MODULE=stub runs the page on a
# stand-in module that hands each command to the native quavel-cli; WEB_MODULE=real on build/web's
# WebAssembly.
WEB_MODULE ?= real
# Debian's nodejs only where no node is on the PATH: another build of node conflicts with it.
WEB_TEST_PACKAGES = chromium python3 unzip sox ffmpeg espeak-ng
test-web: deps web
	@./scripts/install-deps $(WEB_TEST_PACKAGES)
	@command -v node >/dev/null || ./scripts/install-deps nodejs
	@$(SOUND) cmake --preset dev $(SOUND_ARGS) >/dev/null
	cmake --build --preset dev -j $(JOBS) --target quavel-cli
	cd tests/web && QUAVEL_WEB_MODULE=$(WEB_MODULE) node --test zip.test.js page.test.js

# The Windows build (build/windows, which make windows configures) under Wine: the core's suites
# cross-built and run by ctest through wine64, then quavel-cli.exe held to the Linux release
# build's quavel-cli by bench/compare-builds, byte for byte, with the Windows cases added. Wine
# runs in a prefix of its own, made afresh in build/windows/wine (the user's ~/.wine untouched;
# its first start takes some 15 s); the DLLs are found beside the programs, in the sound
# libraries' prefix the build was configured with and in mingw-w64's runtime folders. Last, the
# installer make windows made is run in a Wine folder of its own and the window it installs driven
# on Xvfb by keys (tests/package/test_window_wine.sh; its picture: build/windows/window-under-wine.png).
WINDOWS_BUILD ?= build/windows
WINE ?= $(firstword $(shell command -v wine64 2>/dev/null) /usr/lib/wine/wine64)
WINDOWS_PREFIX = $(abspath $(WINDOWS_BUILD))/wine
WINDOWS_SOUND_PREFIX = $(shell sed -n 's/^QUAVEL_PINNED_PREFIX:[A-Z]*=//p' $(WINDOWS_BUILD)/CMakeCache.txt 2>/dev/null)
WINDOWS_DLL_DIRS = $(abspath $(WINDOWS_BUILD)) $(addsuffix /bin,$(WINDOWS_SOUND_PREFIX)) \
  $(wildcard /usr/lib/gcc/x86_64-w64-mingw32/*-posix) /usr/x86_64-w64-mingw32/lib
WINDOWS_ENV = WINEPREFIX=$(WINDOWS_PREFIX) WINEDEBUG=-all WINEPATH="$(subst $() ,;,$(addprefix Z:,$(WINDOWS_DLL_DIRS)))"
test-windows: deps
	@[ -f $(WINDOWS_BUILD)/CMakeCache.txt ] || { echo "make test-windows: $(WINDOWS_BUILD) is not configured; run make windows first" >&2; exit 1; }
	@./scripts/install-deps $(TEST_PACKAGES) xxd xvfb xauth xdotool imagemagick
	cmake $(WINDOWS_BUILD) -DQUAVEL_BUILD_TESTS=ON >/dev/null
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)
	@$(SOUND) cmake --preset release $(SOUND_ARGS) >/dev/null
	cmake --build --preset release -j $(JOBS) --target quavel-cli
	rm -rf $(WINDOWS_PREFIX)
	$(WINDOWS_ENV) $(WINE) wineboot -i
	@# One server for the whole run, started apart: a server a test's program starts would inherit
	@# the pipe ctest reads that program's output from, and hold it open past the program's end.
	$(WINDOWS_ENV) $(dir $(WINE))wineserver -w
	$(WINDOWS_ENV) $(dir $(WINE))wineserver -p
	@# The prefix's services start with the first program and hold its standard streams open:
	@# started here on the null device, they never keep a test's output pipe from closing.
	$(WINDOWS_ENV) $(WINE) wineboot </dev/null >/dev/null 2>&1
	$(WINDOWS_ENV) ctest --test-dir $(WINDOWS_BUILD) -j $(JOBS) --output-on-failure; \
	  status=$$?; $(WINDOWS_ENV) bench/compare-builds build/release $(WINDOWS_BUILD) --new-runner wine || status=1; \
	  tests/package/test_window_wine.sh $(WINDOWS_BUILD) build/release/quavel-cli || status=1; \
	  $(WINDOWS_ENV) $(dir $(WINE))wineserver -k; exit $$status

# The page's picture in docs/, from the browser tests.
screenshot-web:
	QUAVEL_WEB_SCREENSHOT=docs/screenshot-web.png $(MAKE) test-web

# Qt 6 for the window on Windows: qtbase, qtshadertools and qtmultimedia cross-built with
# mingw-w64's posix g++ from Debian's source packages, with Debian's own Qt as the host Qt, into a
# cache outside the clone (scripts/build-windows-qt prints the prefix; a second run builds
# nothing). The first build takes about 18 minutes with JOBS=8 on a shared 15-core machine, and
# over an hour on 2 cores (about 75 minutes by its compile times).
WINDOWS_QT_PACKAGES = g++-mingw-w64-x86-64-posix ninja-build qt6-base-dev qt6-base-dev-tools qt6-shadertools-dev qt6-multimedia-dev
windows-qt:
	@./scripts/install-deps $(WINDOWS_QT_PACKAGES)
	JOBS=$(JOBS) ./scripts/build-windows-qt

# Windows: quavel-cli.exe and the window, quavel.exe, cross-built with mingw-w64 (posix threads) in
# build/windows, its sound libraries built once as DLLs from Debian's source packages into a cache
# outside the clone (scripts/build-windows-deps, which also builds GoogleTest for mingw), and Qt
# the same way (scripts/build-windows-qt, above); then CPack's zip and NSIS installer in
# build/windows. wine runs what the build runs. The libraries' build needs dpkg-source and the
# unpackers of the source tarballs; the icon is made with ImageMagick, IPA Gothic ships with it.
WINDOWS_PACKAGES = g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 nsis dpkg-dev xz-utils bzip2
# WINDOWS_GUI=cached (CI): the window only where its Qt is built already, else quavel-cli alone.
WINDOWS_GUI ?= build
windows:
	@./scripts/install-deps $(WINDOWS_PACKAGES) $(WINDOWS_QT_PACKAGES) imagemagick fonts-ipafont-gothic
	@prefix=$$(JOBS=$(JOBS) ./scripts/build-windows-deps) && \
	  if [ "$(WINDOWS_GUI)" = cached ]; then qt=$$(./scripts/build-windows-qt --cached) || qt=""; \
	  else qt=$$(JOBS=$(JOBS) ./scripts/build-windows-qt); fi && \
	  if [ -n "$$qt" ]; then gui="-DQUAVEL_QT_PREFIX=$$qt -DCMAKE_PREFIX_PATH=$$qt -DQT_HOST_PATH=/usr -DQUAVEL_BUILD_GUI=ON"; \
	  else gui="-UQUAVEL_QT_PREFIX -UCMAKE_PREFIX_PATH -DQUAVEL_BUILD_GUI=OFF"; fi && \
	  cmake --preset windows -DQUAVEL_PINNED_PREFIX=$$prefix $$gui >/dev/null
	cmake --build --preset windows -j $(JOBS)
	rm -f build/windows/*.zip build/windows/*.exe.tmp build/windows/Quavel-*.exe
	cd build/windows && cpack

clean:
	rm -rf build
