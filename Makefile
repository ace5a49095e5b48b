# The two commands that matter:
#   make run    builds zirv and runs the intro in a window (ARGS="..." passes options)
#   make test   builds everything and runs every test
JOBS ?= $(shell nproc)
ARGS ?= -gus

.PHONY: run test deps build build-asan build-portable test-asan fuzz clean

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
test: build build-asan build-portable
	@ctest --preset release -j $(JOBS)
	@ctest --preset asan -j $(JOBS)
	@ctest --preset portable -j $(JOBS)
	@fuzz/run.sh $(FUZZ_SECONDS)

build-asan: deps
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)

build-portable: deps
	@cmake --preset portable >/dev/null
	@cmake --build --preset portable -j $(JOBS)

test-asan: build-asan
	@ctest --preset asan -j $(JOBS)

fuzz: build
	@fuzz/run.sh $(FUZZ_SECONDS)

clean:
	rm -rf build
