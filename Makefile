# make test   installs what is missing, builds, and runs every test
# make run    installs what is missing, builds, and starts the program
# make bench  builds and runs the benchmarks (optimised build of its own)
# make sanitize  builds everything with AddressSanitizer and UBSan, runs every test
# make tsan      builds the command line and its tests with ThreadSanitizer
#                (without the window's program) and runs those tests
# make fuzz      builds the libFuzzer targets with clang and runs each for
#                FUZZ_SECONDS (60 by default)
# make package   builds the Debian package in build-package/ (CPack)
# make format-check  checks every tracked C++ file against .clang-format
# make lint      runs clang-tidy (.clang-tidy) over every source file of the
#                program, tests, benchmarks and fuzz targets

BUILD_DIR ?= build
BENCH_DIR ?= build-bench
SANITIZE_DIR ?= build-sanitize
TSAN_DIR ?= build-tsan
FUZZ_DIR ?= build-fuzz
PACKAGE_DIR ?= build-package
LINT_DIR ?= build-lint
FUZZ_SECONDS ?= 60
WERROR ?= OFF
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test run bench sanitize tsan fuzz package format-check lint clean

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

# The files of one run go through many threads at once; the tests run the
# program as users do, and a race it reports fails them (exit code 66).
tsan: deps
	cmake -S . -B $(TSAN_DIR) -G Ninja -DSLIMORA_TSAN=ON -DSLIMORA_BUILD_GUI=OFF \
	  -DSLIMORA_WERROR=$(WERROR) $(CMAKE_FLAGS)
	cmake --build $(TSAN_DIR) -j $(JOBS) --target cli_tests
	ctest --test-dir $(TSAN_DIR) --output-on-failure -j $(JOBS) --label-regex '^cli$$'

fuzz: deps
	CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DSLIMORA_FUZZ=ON -DSLIMORA_BUILD_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target SpaceRunsFuzz LineBreaksFuzz PaneCodecFuzz SavingsReportFuzz EncodingFuzz PiecesFuzz Iso2022JpTextFuzz HtmlKeepFuzz
	fuzz/run_fuzzers.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

package: deps
	cmake -S . -B $(PACKAGE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DSLIMORA_BUILD_TESTS=OFF \
	  -DSLIMORA_FORTIFY=ON -DSLIMORA_WERROR=$(WERROR) $(CMAKE_FLAGS)
	cmake --build $(PACKAGE_DIR) -j $(JOBS)
	cd $(PACKAGE_DIR) && cpack -G DEB
	@ls $(PACKAGE_DIR)/*.deb

# The project's own files: generated moc and resource sources (in the build
# folder) and the headers of Qt and GoogleTest stay out.
OWN_FILES := ^$(CURDIR)/(app|bench|cli|core|fuzz|pane|platform|tests|ui)/

format-check: deps
	git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror

# Configured with clang, whose flags clang-tidy understands (C++23 for one
# file), and with every target on; only the generated tables the sources
# include are built.
lint: deps
	CXX=clang++ cmake -S . -B $(LINT_DIR) -G Ninja -DSLIMORA_BUILD_BENCHMARKS=ON -DSLIMORA_FUZZ=ON \
	  $(CMAKE_FLAGS) >/dev/null
	cmake --build $(LINT_DIR) --target slimora_pane_tables >/dev/null
	run-clang-tidy -p $(LINT_DIR) -j $(JOBS) -quiet -header-filter='$(OWN_FILES)' '$(OWN_FILES)'

clean:
	rm -rf $(BUILD_DIR) $(BENCH_DIR) $(SANITIZE_DIR) $(TSAN_DIR) $(FUZZ_DIR) $(LINT_DIR) $(PACKAGE_DIR)
