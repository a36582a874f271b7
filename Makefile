# The two commands of the README, and a few more. Each installs what is missing first.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# The window: Qt 6 Widgets (its CMake files want the GL and Vulkan headers), Qt Multimedia to
# play, a Japanese font whose metrics keep the dialog's proportions; Xvfb to run it without a screen.
GUI_PACKAGES = qt6-base-dev qt6-multimedia-dev libgl-dev libvulkan-dev qt6-qpa-plugins fonts-ipafont-gothic xvfb xauth
# The tests' references: sox and ffmpeg write every format the filtered conversion reads and are
# its reference decoders and resampler, sox's mu-law and IMA ADPCM coders, espeak-ng's speech,
# avr-gcc with avr-libc for the player built for the ATmega328P, simavr to run it there, the
# Arduino core to build headers in a real sketch, pyatspi with the accessibility bus and a session
# bus to drive the window by its names (each test skips with a message without them).
TEST_PACKAGES = sox ffmpeg espeak-ng gcc-avr avr-libc arduino-core-avr simavr python3-pyatspi at-spi2-core dbus-daemon dbus-bin
# How long `make fuzz` runs each target, in seconds; new corpus entries stay in
# build/fuzz-corpus/TARGET.
FUZZ_SECONDS ?= 150
FUZZ_CORPUS ?= build/fuzz-corpus
FUZZ_FLAGS = -max_total_time=$(FUZZ_SECONDS) -max_len=65536 -timeout=20 -rss_limit_mb=2048 -print_final_stats=1
# The public WAV corpus beside the project, read as seeds when it is there.
SHARED_WAV := $(wildcard ../shared/corpus/wav)

.PHONY: all deps build run install test test-asan fuzz bench package screenshot clean web web-page serve-web test-web screenshot-web

all: build

deps:
	@./scripts/install-deps $(GUI_PACKAGES)

build: deps
	cmake --preset release >/dev/null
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
	cmake --preset dev >/dev/null
	cmake --build --preset dev -j $(JOBS)
	ctest --preset test -j $(JOBS)

# The Debian packages: build/release/quavel-cli_VERSION_ARCH.deb (the command line, its man page
# and the CMake package, no Qt) and quavel_VERSION_ARCH.deb (the window, which depends on
# quavel-cli); dpkg-shlibdeps (dpkg-dev) and file work out the libraries each needs.
package: deps
	@./scripts/install-deps dpkg-dev file
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)
	rm -f build/release/*.deb
	cd build/release && cpack -G DEB

# The pictures in the README: the real window under Xvfb, framed by a window manager (openbox),
# with a file loaded; then with the More panel open and a sentence spoken by espeak-ng (22050 Hz)
# loaded in High quality.
screenshot: deps
	@./scripts/install-deps openbox espeak-ng
	cmake --preset dev >/dev/null
	cmake --build --preset dev -j $(JOBS) --target quavel-screenshot
	mkdir -p build/screenshot
	espeak-ng -w build/screenshot/speech.wav "Quavel turns this sentence into bytes for a small board to play."
	xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" sh -c \
	  'openbox --config-file /dev/null >/dev/null 2>&1 & sleep 1; ./build/dev/quavel-screenshot docs/screenshot.png $(ABOUT) && \
	   ./build/dev/quavel-screenshot --more build/screenshot/speech.wav docs/screenshot-more.png'

# Every test built and run under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps
	@./scripts/install-deps $(TEST_PACKAGES)
	cmake --preset asan >/dev/null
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
	cmake --preset release -DQUAVEL_BUILD_BENCH=ON >/dev/null
	cmake --build --preset release -j $(JOBS) --target quavel-cli quavel-bench-wav quavel-bench-pairs quavel-bench-micro quavel-bench-quality quavel-bench-ima quavel-bench-level quavel-window-memory
	./build/release/bench/quavel-bench-micro --benchmark_min_time=0.1
	./bench/run build/release

# The page in the browser: build/web/ is a static folder (the page, its worker and the WebAssembly
# module) that any static web server can host. web-page copies the page's own files.
WEB_DIR = build/web
WEB_PORT ?= 8080
web: web-page

web-page:
	mkdir -p $(WEB_DIR)
	cp web/* $(WEB_DIR)/

# Serves build/web on this computer only.
serve-web: web
	@./scripts/install-deps python3
	@echo "serve-web: http://127.0.0.1:$(WEB_PORT)/ (Ctrl-C stops it)"
	python3 -m http.server $(WEB_PORT) --bind 127.0.0.1 --directory $(WEB_DIR)

# The page in Debian's chromium, headless, driven by puppeteer-core (from npm), held to the
# native quavel-cli's bytes. WEB_MODULE=stub runs the page on a stand-in module that hands each
# command to the native quavel-cli; WEB_MODULE=real on build/web's WebAssembly.
WEB_MODULE ?= stub
# Debian's nodejs and npm only where no node and npm are on the PATH: another build of node
# conflicts with them.
WEB_TEST_PACKAGES = chromium python3 unzip sox ffmpeg espeak-ng
test-web: web
	@./scripts/install-deps $(WEB_TEST_PACKAGES)
	@command -v node >/dev/null && command -v npm >/dev/null || ./scripts/install-deps nodejs npm
	cmake --preset dev >/dev/null
	cmake --build --preset dev -j $(JOBS) --target quavel-cli
	cd tests/web && npm ci --no-audit --no-fund
	cd tests/web && QUAVEL_WEB_MODULE=$(WEB_MODULE) node --test zip.test.js page.test.js

# The page's picture in docs/, from the browser tests.
screenshot-web:
	QUAVEL_WEB_SCREENSHOT=docs/screenshot-web.png $(MAKE) test-web

clean:
	rm -rf build
