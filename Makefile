# make       - install what is missing, build everything
# make run   - install what is missing, build the programs it runs (RUN_TARGETS)
#              and run the tessel program on a demo device root with the test
#              peers (tools/run-demo.sh; ARGS=--tty for the terminal)
# make test  - install what is missing, build, run every test
# make asan  - the same tests in the AddressSanitizer + UBSan build
# make fuzz  - build the libFuzzer targets and run each briefly
#              (asan and fuzz share one clang tree, build-san: its objects
#              serve the sanitized tests and the fuzz targets alike)
# make bench - build the benchmarks and run them
# Every rule is written here: make looks for none of its built-in ones.
MAKEFLAGS += --no-builtin-rules
JOBS ?= $(shell nproc)
# Most tests wait on their peers and child processes far more than they
# compute, so three run per core.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) * 3 )))
BUILD ?= build
FUZZ_SECONDS ?= 30
SAN_BUILD ?= build-san
# What make run starts: the phone program, the launcher its start screen's
# shortcuts run, the shell host and the library the shell host loads.
RUN_TARGETS = tessel launcher tessel-shellhost tesselfm
# tools/install-deps.sh marks here that nothing was missing; it runs again
# once the lists, the script or the installed packages change.
DEPS_MARK = .deps-installed

.PHONY: deps build run test san-tree asan fuzz bench clean

build: $(DEPS_MARK) $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

deps:
	@tools/install-deps.sh

$(DEPS_MARK): tools/install-deps.sh $(wildcard tools/deps.d/*.txt) $(wildcard /var/lib/dpkg/status)
	@tools/install-deps.sh

# Configured once; ninja configures again by itself when a CMakeLists.txt changes.
$(BUILD)/build.ninja: | $(DEPS_MARK)
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

# The peers start while the programs are built (by ninja itself: cmake
# --build in front of it only takes longer to find nothing to do). Nothing
# runs before the demo script: no shell for the recipe, and no nproc for
# JOBS unless it is given (ninja's own default is the cores and two).
run: export TESSEL_DEMO_BUILD = ninja -C $(BUILD)$(if $(filter-out file,$(origin JOBS)), -j $(JOBS)) $(RUN_TARGETS)
run: $(DEPS_MARK) $(BUILD)/build.ninja
	@tools/run-demo.sh $(BUILD) $(ARGS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(TEST_JOBS)

san-tree: $(DEPS_MARK)
	CC=clang CXX=clang++ cmake -S . -B $(SAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DTESSEL_SANITIZE=ON -DTESSEL_FUZZ=ON -DTESSEL_BENCH=OFF

asan: san-tree
	cmake --build $(SAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(SAN_BUILD) --output-on-failure -j $(TEST_JOBS)

fuzz: san-tree
	cmake --build $(SAN_BUILD) -j $(JOBS) --target fuzz_all
	tools/run-fuzz.sh $(SAN_BUILD) $(FUZZ_SECONDS)

bench: build
	cmake --build $(BUILD) -j $(JOBS) --target bench_all
	@for b in $(BUILD)/bin/bench_*; do [ -x "$$b" ] && "$$b"; done; true

clean:
	rm -rf $(BUILD) $(SAN_BUILD) build-asan build-fuzz
