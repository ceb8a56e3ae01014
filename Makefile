# make run   - set up and build what a run needs, run primer_first_run against our reference rook
# make test  - set up and build everything, run the project's own tests through ctest
# make bench - build in Release and print the benchmark table
#
# make test SANITIZE=address,undefined  - the same suite, instrumented, in build-asan
# make test SANITIZE=thread             - the same suite, instrumented, in build-tsan
# make test PORTABLE=1                  - the same suite on the portable POSIX path (as on macOS), clang 16 and libc++, in build-portable
# make fuzz SECONDS=N                   - each libFuzzer target of fuzz/ for N seconds
# make test-windows                     - the suite built with MinGW-w64 and run under Wine, in build-windows
#
# make package         - the Linux archive (program and reference rook), in the folder of make run
# make windows         - primer_first_run.exe and rook.exe alone, without the suite, in build-windows-programs
# make package-windows - the Windows archive of those two, in build-windows-programs

SANITIZE ?=
PORTABLE ?=
ARGS ?=
CMAKE_FLAGS ?=
CTEST_ARGS ?=
SECONDS ?= 60
# Jobs for the build and for ctest: one per processor, where Ninja's default
# would run more than the machine has.
JOBS ?= $(shell nproc)

comma := ,
# The package sets of scripts/ensure-packages that a run and a test need.
RUN_PACKAGES := run
TEST_PACKAGES := test
# Each build folder is configured from its preset in CMakePresets.json, which
# holds what makes it that build; BUILD= puts it in another folder.
ifeq ($(PORTABLE),1)
ifneq ($(SANITIZE),)
$(error PORTABLE=1 is a build of its own, without SANITIZE)
endif
# With macOS's C++ library, libc++, and the second compiler, so that this one
# extra suite also shows what g++ and libstdc++ let pass.
PRESET := portable
BUILD ?= build-portable
RUN_PACKAGES := portable
TEST_PACKAGES := portable-test
else ifneq ($(PORTABLE),)
$(error PORTABLE must be 1 or empty, not '$(PORTABLE)')
else ifeq ($(SANITIZE),)
PRESET := default
BUILD ?= build
else ifeq ($(SANITIZE),address$(comma)undefined)
PRESET := asan
BUILD ?= build-asan
else ifeq ($(SANITIZE),thread)
PRESET := tsan
BUILD ?= build-tsan
else
$(error SANITIZE must be address,undefined or thread, not '$(SANITIZE)')
endif

ifneq ($(SANITIZE),)
# Every instrumented process, the programs the tests start included, writes
# its reports to files here instead of stderr: a child's report then fails the
# suite even where a test only looks at the child's output or accepts its
# failure, and it cannot disturb output that a test compares byte for byte.
# Each finding also aborts the process that made it.
SANITIZER_REPORTS := $(abspath $(BUILD))/sanitizer-reports
SANITIZER_ENV := \
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:strict_string_checks=1:log_path=$(SANITIZER_REPORTS)/asan \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:abort_on_error=1:log_path=$(SANITIZER_REPORTS)/ubsan \
  TSAN_OPTIONS=halt_on_error=1:abort_on_error=1:second_deadlock_stack=1:log_path=$(SANITIZER_REPORTS)/tsan
endif

.PHONY: all deps configure configure-run build run test bench fuzz clean test-windows package windows package-windows

all: build

deps:
	@scripts/ensure-packages $(TEST_PACKAGES)

# A run needs the program and the tool alone: no test packages, no test
# programs. A folder that make run configured gets the tests at the first
# make test.
configure-run:
	@scripts/ensure-packages $(RUN_PACKAGES)
	@[ -f $(BUILD)/build.ninja ] || cmake --preset $(PRESET) -B $(BUILD) -DPRIMER_SELFTEST=OFF $(CMAKE_FLAGS)

configure: deps
	@[ -f $(BUILD)/build.ninja ] && grep -qx 'PRIMER_SELFTEST:BOOL=ON' $(BUILD)/CMakeCache.txt || \
	  cmake --preset $(PRESET) -B $(BUILD) -DPRIMER_SELFTEST=ON $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: configure-run
	cmake --build $(BUILD) -j $(JOBS) --target primer_first_run rook
	$(BUILD)/primer_first_run $(ARGS)

ifeq ($(SANITIZE),)
test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) $(CTEST_ARGS)
else
test: build
	@rm -rf '$(SANITIZER_REPORTS)' && mkdir -p '$(SANITIZER_REPORTS)'
	@status=0; \
	$(SANITIZER_ENV) ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) $(CTEST_ARGS) || status=$$?; \
	for report in '$(SANITIZER_REPORTS)'/*; do \
	  [ -e "$$report" ] || continue; \
	  echo "---- sanitizer report $$report"; cat "$$report"; status=1; \
	done; \
	if [ $$status -ne 0 ]; then echo "error: the $(SANITIZE) suite failed" >&2; fi; \
	exit $$status
endif

# Wine keeps its prefix inside the build folder, so that nothing is written
# to the home, and stays quiet. Its first start in a new prefix takes about 12 s.
# Each start of its server makes a folder for its socket in TMPDIR and leaves
# it there: the build folder's tmp/, not /tmp.
WINDOWS_BUILD ?= build-windows
WINDOWS_TMP := $(abspath $(WINDOWS_BUILD))/tmp
WINDOWS_ENV := WINEPREFIX=$(abspath $(WINDOWS_BUILD))/wine-prefix WINEDEBUG=-all TMPDIR=$(WINDOWS_TMP)

# A test that does not end in time fails, named, rather than holding up the
# suite (the slowest take about 20 s); Wine's server is stopped after the
# suite, with whatever was left in the prefix.
WINDOWS_TEST_LIMIT := 120
WINE_SERVER := /usr/lib/wine/wineserver64

# The program built for this machine, in $(BUILD), also starts the Windows
# tools through Wine as the runner: the Windows build registers those tests
# (PRIMER_NATIVE_BUILD) and ctest runs them natively.
NATIVE_BUILD := $(abspath $(BUILD))

test-windows: configure
	@scripts/ensure-packages windows
	cmake --build $(BUILD) -j $(JOBS) --target primer_first_run cases_wine_runner_test
	@[ -f $(WINDOWS_BUILD)/build.ninja ] && grep -qx 'PRIMER_NATIVE_BUILD:PATH=$(NATIVE_BUILD)' $(WINDOWS_BUILD)/CMakeCache.txt || \
	  cmake --preset windows -B $(WINDOWS_BUILD) -DPRIMER_NATIVE_BUILD=$(NATIVE_BUILD) $(CMAKE_FLAGS)
	@mkdir -p $(WINDOWS_TMP)
	$(WINDOWS_ENV) cmake --build $(WINDOWS_BUILD) -j $(JOBS)
	@status=0; \
	$(WINDOWS_ENV) ctest --test-dir $(WINDOWS_BUILD) --output-on-failure -j $(JOBS) \
	  --timeout $(WINDOWS_TEST_LIMIT) $(CTEST_ARGS) || status=$$?; \
	$(WINDOWS_ENV) $(WINE_SERVER) -k 2>/dev/null; \
	exit $$status

# The archive holds what `all` builds and installs: in a folder that make run
# configured, the program and the tool alone.
package: configure-run
	cmake --build $(BUILD) -j $(JOBS) --target package

# The two Windows programs without the suite, GoogleTest or Wine: a folder of
# their own, since the suite's folder holds the tests.
WINDOWS_PROGRAMS_BUILD ?= build-windows-programs

windows:
	@scripts/ensure-packages windows
	@[ -f $(WINDOWS_PROGRAMS_BUILD)/build.ninja ] || \
	  cmake --preset windows-programs -B $(WINDOWS_PROGRAMS_BUILD) $(CMAKE_FLAGS)
	cmake --build $(WINDOWS_PROGRAMS_BUILD) -j $(JOBS) --target primer_first_run rook

package-windows: windows
	cmake --build $(WINDOWS_PROGRAMS_BUILD) -j $(JOBS) --target package

bench:
	@scripts/ensure-packages bench
	bench/run_benchmarks

fuzz:
	@scripts/ensure-packages fuzz
	fuzz/run_targets $(SECONDS)

clean:
	rm -rf $(BUILD)
