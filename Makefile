# Thin front for CMake: everything builds into build/. CMAKE_ARGS goes to
# the first configuration of build/ (e.g. CMAKE_ARGS=-DTOV_BENCH=OFF).
BUILD      ?= build
PREFIX     ?= /usr/local
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
ARGS       ?=
CMAKE_ARGS ?=

MAKEFLAGS += --no-print-directory

.PHONY: all configure run test bench install clean

all: configure
	@cmake --build $(BUILD) -j $(JOBS)

# cmake_install.cmake is written only once a configuration has succeeded,
# so a failed one is tried again.
configure:
	@test -f $(BUILD)/cmake_install.cmake || cmake -S . -B $(BUILD) $(CMAKE_ARGS)

test: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target tov
	$(BUILD)/tov $(ARGS)

bench: configure
	@cmake --build $(BUILD) -j $(JOBS) --target tov_bench
	$(BUILD)/tov_bench

install: configure
	@cmake --build $(BUILD) -j $(JOBS) --target tov
	cmake --install $(BUILD) --prefix $(PREFIX) --strip

clean:
	rm -rf $(BUILD)
