# make        build everything (build/host, build/bin, build/mex, build/oct)
# make demo   set up, build, run the demo in octave-cli
# make test   set up, build, run every test through ctest
# make bench  set up, build and run the benchmarks (EARLIER_BUILD=DIR: another build's
#             libraries timed beside this one's)
# make package  write the Octave package $(BUILD)/varnholt-VERSION.tar.gz
# make windows  cross-build the 64-bit Windows MEX files into $(BUILD)/win64 and
#               $(BUILD)/varnholt-VERSION-win64.zip
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
ifdef CI
CMAKE_FLAGS += -DVARNHOLT_WERROR=ON
endif

.PHONY: all setup build demo test bench package windows clean
all: build

setup:
	@bash scripts/setup.sh

build: setup
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# The demo shows the demo: setup and build print to $(BUILD)/build.log (its tail on failure).
demo:
	@mkdir -p $(BUILD)
	@echo "setting up and building (log in $(BUILD)/build.log) ..."
	@$(MAKE) --no-print-directory build > $(BUILD)/build.log 2>&1 || { tail -n 30 $(BUILD)/build.log; exit 1; }
	@cd examples && octave-cli --no-gui --quiet --no-history --norc \
	  --eval "addpath('$(abspath $(BUILD))/oct'); varnholt_demo('$(abspath $(BUILD))/varnholt_convergence.png')"

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench:
	@bash scripts/setup.sh libbenchmark-dev libopenblas-dev
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DVARNHOLT_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)
	EARLIER_BUILD=$(EARLIER_BUILD) bash bench/run.sh $(BUILD)

package:
	@bash octave_package/make_package.sh $(BUILD)

windows: setup
	cmake -S . -B $(BUILD)/win64 -DCMAKE_TOOLCHAIN_FILE=cmake/MingwW64.cmake -DVARNHOLT_OCTAVE=OFF \
	  -DVARNHOLT_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD)/win64 -j $(JOBS)

clean:
	rm -rf $(BUILD)
