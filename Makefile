# Thin wrapper around CMake. `make run` builds and starts the intro,
# `make test` builds and runs every test, `make build` only builds.
BUILD ?= build
WEB_BUILD ?= build-web
WINDOWS_BUILD ?= build-windows
# emscripten's own tools run on the node on PATH with Debian's node modules.
export NODE_PATH := /usr/share/nodejs$(if $(NODE_PATH),:$(NODE_PATH))
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all build run test deps clean format web windows fuzz
.PHONY: install deb

FUZZ_SECONDS ?= 3600
FUZZ_WORK ?= build-fuzz/work

# `make install` installs the build under PREFIX (DESTDIR honoured).
PREFIX ?= /usr/local

all: build

deps:
	@bash scripts/install-deps

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# The web page, build-web/quorvane98.html: the same program built with
# emscripten; the native build's converters make its data.
$(WEB_BUILD)/CMakeCache.txt: | deps
	emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release \
	  -DQUORVANE_HOST_BUILD=$(abspath $(BUILD))

web: build $(WEB_BUILD)/CMakeCache.txt
	cmake --build $(WEB_BUILD) -j $(JOBS)

# The Windows programs, build-windows/quorvane98.exe and s3mtool.exe, and the
# release zip: cross-compiled with MinGW-w64 (cmake/mingw-w64.cmake); the
# native build's converters make its data.
$(WINDOWS_BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DQUORVANE_HOST_BUILD=$(abspath $(BUILD))

windows: build $(WINDOWS_BUILD)/CMakeCache.txt
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

run: build
	./$(BUILD)/quorvane98 $(ARGS)

# The Windows build's tests run under Wine (tests/windows/run.sh).
test: build web windows
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	bash tests/windows/run.sh $(WINDOWS_BUILD)

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# `make deb` builds the Debian package into build-deb/ (scripts/make-deb).
deb:
	@bash scripts/install-deps --deb
	JOBS=$(JOBS) bash scripts/make-deb

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

# Every fuzz target for FUZZ_SECONDS each, one after the other; the corpora
# and findings stay in FUZZ_WORK (see README, Fuzzing).
fuzz: deps
	bash scripts/ci-fuzz --seconds $(FUZZ_SECONDS) --work $(FUZZ_WORK) $(if $(FUZZ_TARGET),--only $(FUZZ_TARGET))

clean:
	rm -rf $(BUILD) $(WEB_BUILD) $(WINDOWS_BUILD)
