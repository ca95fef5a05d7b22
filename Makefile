# Thin wrapper around CMake. `make run` builds and starts the intro,
# `make test` builds and runs every test, `make build` only builds.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

FUZZ_SECONDS ?= 3600
FUZZ_WORK ?= build-fuzz/work

.PHONY: all build run test deps clean format fuzz

all: build

deps:
	@bash scripts/install-deps

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/quorvane98 $(ARGS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

# Every fuzz target for FUZZ_SECONDS each, one after the other; the corpora
# and findings stay in FUZZ_WORK (see README, Fuzzing).
fuzz: deps
	bash scripts/ci-fuzz --seconds $(FUZZ_SECONDS) --work $(FUZZ_WORK) $(if $(FUZZ_TARGET),--only $(FUZZ_TARGET))

clean:
	rm -rf $(BUILD)
