# make test   installs what is missing, builds, and runs every test
# make run    installs what is missing, builds, and starts the program
# make bench  builds and runs the benchmarks (optimised build of its own)
# make sanitize  builds everything with AddressSanitizer and UBSan, runs every test
# make fuzz      builds the libFuzzer targets with clang and runs each for
#                FUZZ_SECONDS (60 by default)
# make package   builds the Debian package in build-package/ (CPack)

BUILD_DIR ?= build
BENCH_DIR ?= build-bench
SANITIZE_DIR ?= build-sanitize
FUZZ_DIR ?= build-fuzz
PACKAGE_DIR ?= build-package
FUZZ_SECONDS ?= 60
WERROR ?= OFF
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test run bench sanitize fuzz package clean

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

sanitize: deps
	cmake -S . -B $(SANITIZE_DIR) -G Ninja -DSLIMORA_SANITIZE=ON -DSLIMORA_WERROR=$(WERROR) $(CMAKE_FLAGS)
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	  ctest --test-dir $(SANITIZE_DIR) --output-on-failure -j $(JOBS) --label-exclude large

fuzz: deps
	CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DSLIMORA_FUZZ=ON -DSLIMORA_BUILD_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target SpaceRunsFuzz LineBreaksFuzz PaneCodecFuzz SavingsReportFuzz
	fuzz/run_fuzzers.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

package: deps
	cmake -S . -B $(PACKAGE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DSLIMORA_BUILD_TESTS=OFF \
	  -DSLIMORA_FORTIFY=ON -DSLIMORA_WERROR=$(WERROR) $(CMAKE_FLAGS)
	cmake --build $(PACKAGE_DIR) -j $(JOBS)
	cd $(PACKAGE_DIR) && cpack -G DEB
	@ls $(PACKAGE_DIR)/*.deb

clean:
	rm -rf $(BUILD_DIR) $(BENCH_DIR) $(SANITIZE_DIR) $(FUZZ_DIR) $(PACKAGE_DIR)
