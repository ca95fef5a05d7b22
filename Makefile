# Thin wrapper around CMake. `make run` builds and starts the intro,
# `make test` builds and runs every test, `make build` only builds.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all build run test deps clean format
.PHONY: install deb

# `make install` installs the build under PREFIX (DESTDIR honoured).
PREFIX ?= /usr/local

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

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# `make deb` builds the Debian package into build-deb/ (scripts/make-deb).
deb:
	@bash scripts/install-deps --deb
	JOBS=$(JOBS) bash scripts/make-deb

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD)
