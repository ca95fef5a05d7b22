# Thin wrapper around CMake. `make run` builds and starts the intro,
# `make test` builds and runs every test, `make build` only builds. Each
# target first installs what it needs (scripts/install-deps GROUP...).
BUILD ?= build
WEB_BUILD ?= build-web
WINDOWS_BUILD ?= build-windows
# emscripten's own tools run on the node on PATH with Debian's node modules.
export NODE_PATH := /usr/share/nodejs$(if $(NODE_PATH),:$(NODE_PATH))
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
# New build folders are Ninja's: a build shows its progress on one line (on a
# terminal), warnings and errors in full, and nothing to do is one line. A
# folder made with another generator (Unix Makefiles) is kept as it is.
GENERATOR ?= Ninja
# Configures folder $(1) with the options $(2): CMake's own status lines go
# to $(1)/configure.log, anything else it says (warnings, errors) is shown,
# and the whole log when it fails.
configure = mkdir -p $(1) && echo "configuring $(1)/ ($(GENERATOR))" && \
  if $(2) -G "$(GENERATOR)" --log-level=WARNING >$(1)/configure.log 2>&1; then \
    grep -v '^-- ' $(1)/configure.log || true; \
  else cat $(1)/configure.log >&2; rm -f $(1)/CMakeCache.txt; exit 1; fi
# Builds folder $(1). In a Makefiles folder CMake's progress and "Built
# target" lines are left out; what the compiler says stays.
build_in = if grep -q '^CMAKE_GENERATOR:INTERNAL=Unix Makefiles' $(1)/CMakeCache.txt; then \
    status=$$(mktemp); { cmake --build $(1) -j $(JOBS) 2>&1; echo $$? >$$status; } | \
      grep -vE '^(\[ *[0-9]+%\] (Built target|Building|Linking|Generating|Checking)|g?make\[[0-9]+\]: (Entering|Leaving) directory)'; \
    code=$$(cat $$status); rm -f $$status; exit $$code; \
  else cmake --build $(1) -j $(JOBS); fi

.PHONY: all build run test deps clean format web windows fuzz
.PHONY: install deb

FUZZ_SECONDS ?= 3600
FUZZ_WORK ?= build-fuzz/work

# `make install` installs the build under PREFIX (DESTDIR honoured).
PREFIX ?= /usr/local

# What each target installs first; a target's prerequisites take its groups.
# The tests and benchmarks are configured in by `make test` only (their
# packages are the test group's); a build folder that has them keeps them.
DEPS = native
web: DEPS = native web
windows: DEPS = native windows
test: DEPS = native test web windows
test: WITH_TESTS = ON

all: build

deps:
	@bash scripts/install-deps $(DEPS)

build: deps
	@if [ ! -f $(BUILD)/CMakeCache.txt ]; then \
	  $(call configure,$(BUILD),cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release \
	    -DQUORVANE_TESTS=$(or $(WITH_TESTS),OFF) -DQUORVANE_BENCH=$(or $(WITH_TESTS),OFF) $(CMAKE_FLAGS)); \
	elif [ "$(WITH_TESTS)" = ON ] && grep -q '^QUORVANE_TESTS:BOOL=OFF' $(BUILD)/CMakeCache.txt; then \
	  echo "configuring $(BUILD)/ with the tests"; \
	  cmake -DQUORVANE_TESTS=ON -DQUORVANE_BENCH=ON $(BUILD) >$(BUILD)/configure.log 2>&1 || \
	    { cat $(BUILD)/configure.log >&2; exit 1; }; \
	fi
	@$(call build_in,$(BUILD))

# The web page, build-web/quorvane98.html: the same program built with
# emscripten; the native build's converters make its data.
web: build
	@if [ ! -f $(WEB_BUILD)/CMakeCache.txt ]; then \
	  $(call configure,$(WEB_BUILD),emcmake cmake -S . -B $(WEB_BUILD) \
	    -DCMAKE_BUILD_TYPE=Release -DQUORVANE_HOST_BUILD=$(abspath $(BUILD))); \
	fi
	@$(call build_in,$(WEB_BUILD))

# The Windows programs, build-windows/quorvane98.exe and s3mtool.exe, and the
# release zip: cross-compiled with MinGW-w64 (cmake/mingw-w64.cmake); the
# native build's converters make its data.
windows: build
	@if [ ! -f $(WINDOWS_BUILD)/CMakeCache.txt ]; then \
	  $(call configure,$(WINDOWS_BUILD),cmake -S . -B $(WINDOWS_BUILD) \
	    -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
	    -DQUORVANE_HOST_BUILD=$(abspath $(BUILD))); \
	fi
	@$(call build_in,$(WINDOWS_BUILD))

run: build
	@./$(BUILD)/quorvane98 $(ARGS)

# ctest, then which tests were skipped and why; then the Windows build's
# tests under Wine (tests/windows/run.sh).
test: build web windows
	@bash tests/run_ctest.sh $(BUILD) -j $(JOBS)
	@bash tests/windows/run.sh $(WINDOWS_BUILD)

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# `make deb` builds the Debian package into build-deb/ (scripts/make-deb
# installs what it needs).
deb:
	JOBS=$(JOBS) bash scripts/make-deb

format:
	@bash scripts/install-deps format
	clang-format -i $$(git ls-files '*.cpp' '*.h')

# Every fuzz target for FUZZ_SECONDS each, one after the other; the corpora
# and findings stay in FUZZ_WORK (see docs/testing.md, Fuzzing). scripts/ci-fuzz
# installs what it needs.
fuzz:
	bash scripts/ci-fuzz --seconds $(FUZZ_SECONDS) --work $(FUZZ_WORK) $(if $(FUZZ_TARGET),--only $(FUZZ_TARGET))

clean:
	rm -rf $(BUILD) $(WEB_BUILD) $(WINDOWS_BUILD)
