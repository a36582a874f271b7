# The two commands of the README, and a few more. Each installs what is missing first.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps build run test clean

all: build

deps:
	@./scripts/install-deps

build: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)

run: build
	./build/release/quavel-cli --help

test: deps
	cmake --preset dev >/dev/null
	cmake --build --preset dev -j $(JOBS)
	ctest --preset test -j $(JOBS)

# The Debian package (build/release/quavel_VERSION_ARCH.deb); dpkg-shlibdeps (dpkg-dev) and file
# work out the libraries it needs.
.PHONY: package
package: deps
	@./scripts/install-deps dpkg-dev file
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)
	cd build/release && cpack -G DEB

clean:
	rm -rf build
