# Thin front for CMake: everything builds into build/, and the sanitized
# build that `make test` runs as well into build/asan/. CMAKE_ARGS goes to
# the first configuration of build/ (e.g. CMAKE_ARGS=-DTOV_BENCH=OFF).
BUILD      ?= build
ASAN       ?= $(BUILD)/asan
PREFIX     ?= /usr/local
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
ARGS       ?=
CMAKE_ARGS ?=

MAKEFLAGS += --no-print-directory

.PHONY: all configure run test test-asan bench install clean

all: configure
	@cmake --build $(BUILD) -j $(JOBS)

# cmake_install.cmake is written only once a configuration has succeeded,
# so a failed one is tried again.
configure:
	@test -f $(BUILD)/cmake_install.cmake || cmake -S . -B $(BUILD) $(CMAKE_ARGS)

# Every test, then the unit and in-process tests once more, built with
# AddressSanitizer and UndefinedBehaviorSanitizer: a report fails its test.
test: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300
	@$(MAKE) test-asan

test-asan:
	@test -f $(ASAN)/cmake_install.cmake || cmake -S . -B $(ASAN) -DTOV_SANITIZE=ON -DTOV_BENCH=OFF
	@cmake --build $(ASAN) -j $(JOBS) --target tov_tests
	cd $(ASAN) && ctest --output-on-failure -j $(JOBS) --timeout 300

run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target tov
	$(BUILD)/tov $(ARGS)

# The in-process benchmarks, then the whole program per key in a
# pseudo-terminal beside the other editors installed (KEYS_ARGS="--runs 5"
# for the medians the README quotes; one run by default).
KEYS_ARGS ?= --runs 1
bench: configure
	@cmake --build $(BUILD) -j $(JOBS) --target tov_bench tov
	$(BUILD)/tov_bench
	python3 bench/keys.py --tov $(BUILD)/tov $(KEYS_ARGS)

install: configure
	@cmake --build $(BUILD) -j $(JOBS) --target tov
	cmake --install $(BUILD) --prefix $(PREFIX) --strip

clean:
	rm -rf $(BUILD)
