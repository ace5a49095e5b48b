# The two commands that matter:
#   make run    builds zirv and runs the intro in a window (ARGS="..." passes options)
#   make test   builds everything and runs every test
JOBS ?= $(shell nproc)
ARGS ?= -gus

.PHONY: run test deps build build-asan test-asan fuzz clean

deps:
	@scripts/install-deps.sh

build: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS)

run: build
	./build/release/intro/zirv $(ARGS)

# Every test twice: in the release build and under AddressSanitizer and UBSan; then each
# fuzz target for a minute (all three at once).
FUZZ_SECONDS ?= 60
test: build build-asan
	@ctest --preset release -j $(JOBS)
	@ctest --preset asan -j $(JOBS)
	@fuzz/run.sh $(FUZZ_SECONDS)

build-asan: deps
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)

test-asan: build-asan
	@ctest --preset asan -j $(JOBS)

fuzz: build
	@fuzz/run.sh $(FUZZ_SECONDS)

clean:
	rm -rf build
