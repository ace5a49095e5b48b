# The two commands that matter:
#   make run    builds zirv and runs the intro in a window (ARGS="..." passes options)
#   make test   builds everything and runs every test
# and, to install it:
#   make install [PREFIX=/usr/local] [DESTDIR=]   the programs, manual pages, completion, ...
#   make deb                                      the Debian package, in build/release/package/
JOBS ?= $(shell nproc)
ARGS ?= -gus
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: run test deps test-deps build build-asan build-portable web test-web test-asan \
	test-install install deb fuzz clean

# What building and running need; test-deps adds what the tests need.
deps:
	@scripts/install-deps.sh run

test-deps:
	@scripts/install-deps.sh test

build: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS)

run: build
	./build/release/intro/zirv $(ARGS)

# Every test three times: in the release build, under AddressSanitizer and UBSan, and in the
# portable build (plain loops, expanded memory in plain memory); then each fuzz target for a
# minute (all three at once).
FUZZ_SECONDS ?= 60
test: test-deps build build-asan build-portable web
	@ctest --preset release -j $(JOBS)
	@scripts/check-install.sh build/release
	@ctest --preset asan -j $(JOBS)
	@ctest --preset portable -j $(JOBS)
	@front/web/tests/run.sh
	@fuzz/run.sh $(FUZZ_SECONDS)

build-asan: deps
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)

# The browser build: one self-contained build/web/index.html, its link preview preview.png
# (and zirv.js with zirv.wasm for node). It uses the content the native build generates, and
# the native zirv for the preview. PAGE_URL= the address the page will have, for link
# previews. emcc needs Debian's node modules on NODE_PATH.
PAGE_URL ?=
web: build
	@NODE_PATH=/usr/share/nodejs emcmake cmake -S front/web -B build/web-build -G Ninja \
	  -DZIRV_GENERATED=$(CURDIR)/build/release/generated -DZIRV_WEB_OUT=$(CURDIR)/build/web \
	  -DZIRV_NATIVE=$(CURDIR)/build/release/intro/zirv -DZIRV_PAGE_URL="$(PAGE_URL)" >/dev/null
	@NODE_PATH=/usr/share/nodejs cmake --build build/web-build -j $(JOBS)

# The wasm show against the native one in node, and the page in headless Chromium.
test-web: web
	@front/web/tests/run.sh

build-portable: deps
	@cmake --preset portable >/dev/null
	@cmake --build --preset portable -j $(JOBS)

# The installed programs, copied elsewhere, the manual pages, the desktop entry and the
# package (scripts/check-install.sh).
test-install: test-deps build
	@scripts/check-install.sh build/release

install: build
	@DESTDIR="$(DESTDIR)" cmake --install build/release --prefix "$(PREFIX)"

deb: build
	@scripts/install-deps.sh package
	@cd build/release && cpack -G DEB >/dev/null && ls "$(CURDIR)"/build/release/package/*.deb

test-asan: build-asan
	@ctest --preset asan -j $(JOBS)

fuzz: build
	@fuzz/run.sh $(FUZZ_SECONDS)

clean:
	rm -rf build
