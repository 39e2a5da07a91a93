# Ferlin: the two everyday commands are `make demo` and `make test`.
# Each installs what it needs (scripts/install-deps.sh), then builds with CMake and Ninja.

BUILD      ?= build
ASAN_BUILD ?= build/asan
FUZZ_BUILD ?= build/fuzz
FUZZ_SECONDS ?= 60
CMAKE_FLAGS ?=

.PHONY: all deps configure build test test-main test-asan demo fuzz bench clean

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD)

test: test-main test-asan

test-main: build
	@ctest --test-dir $(BUILD) --output-on-failure --timeout 900

# The converter's tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DFERLIN_SANITIZE=ON \
	    -DFERLIN_BENCH=OFF -DFERLIN_MODULES=converter >/dev/null
	@cmake --build $(ASAN_BUILD)
	@ctest --test-dir $(ASAN_BUILD) --output-on-failure --timeout 900

demo: build
	@scripts/demo.sh $(BUILD)

fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DFERLIN_FUZZ=ON -DFERLIN_TESTS=OFF -DFERLIN_BENCH=OFF \
	    -DFERLIN_MODULES="converter;muxer;subtitles" >/dev/null
	@cmake --build $(FUZZ_BUILD)
	@scripts/run-fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

bench: build
	@scripts/run-benchmarks.sh $(BUILD)

clean:
	rm -rf $(BUILD)
