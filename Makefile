# make test   installs what is missing, builds, and runs every test
# make run    installs what is missing, builds, and starts the program
# make bench  builds and runs the benchmarks (optimised build of its own)

BUILD_DIR ?= build
BENCH_DIR ?= build-bench
WERROR ?= OFF
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test run bench clean

all: build

deps:
	@scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DSLIMORA_WERROR=$(WERROR) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

run: build
	@if [ -x $(BUILD_DIR)/app/slimora ]; then $(BUILD_DIR)/app/slimora; \
	else echo "The program is not part of the build yet."; fi

bench: deps
	cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DSLIMORA_BUILD_TESTS=OFF -DSLIMORA_BUILD_BENCHMARKS=ON $(CMAKE_FLAGS)
	cmake --build $(BENCH_DIR) -j $(JOBS)
	$(BENCH_DIR)/bench/core_bench
	$(BENCH_DIR)/bench/peak_memory

clean:
	rm -rf $(BUILD_DIR) $(BENCH_DIR)
