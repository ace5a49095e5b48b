# The two commands that matter:
#   make run    builds zirv and runs the intro in a window (ARGS="..." passes options)
#   make test   builds everything and runs every test
JOBS ?= $(shell nproc)
ARGS ?= -gus

.PHONY: run test deps build build-asan build-portable web test-web test-asan fuzz clean

deps:
	@scripts/install-deps.sh

build: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS)

run: build
	./build/release/intro/zirv $(ARGS)

# Every test three times: in the release build, under AddressSanitizer and UBSan, and in the
# portable build (plain loops, expanded memory in plain memory); then each fuzz target for a
# minute (all three at once).
FUZZ_SECONDS ?= 60
test: build build-asan build-portable web
	@ctest --preset release -j $(JOBS)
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

test-asan: build-asan
	@ctest --preset asan -j $(JOBS)

fuzz: build
	@fuzz/run.sh $(FUZZ_SECONDS)

clean:
	rm -rf build
