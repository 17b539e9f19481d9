# make        build everything (build/host, build/bin, build/mex)
# make demo   set up, build, run the demo in octave-cli
# make test   set up, build, run every test through ctest
# make bench  set up, build and run the benchmarks
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
ifdef CI
CMAKE_FLAGS += -DVARNHOLT_WERROR=ON
endif

.PHONY: all setup build demo test bench clean
all: build

setup:
	@bash scripts/setup.sh

build: setup
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	cd examples && octave-cli --no-gui --quiet --eval "addpath('$(abspath $(BUILD))/mex'); varnholt_demo"

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench:
	@bash scripts/setup.sh libbenchmark-dev libopenblas-dev
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DVARNHOLT_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)
	bash bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD)
