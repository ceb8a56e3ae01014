# make run   - set up, build, and run primer_first_run against our reference rook
# make test  - set up, build, and run the project's own tests through ctest
# make bench - build in Release and print the benchmark table

BUILD ?= build
ARGS ?=
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test bench clean

all: build

deps:
	@scripts/ensure-packages

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD)

run: build
	$(BUILD)/primer_first_run $(ARGS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j 2

bench: deps
	@if [ -x bench/run ]; then bench/run; else echo "no benchmarks yet"; fi

clean:
	rm -rf $(BUILD)
