# Thin wrapper around CMake. `make run` builds and starts the intro,
# `make test` builds and runs every test, `make build` only builds.
BUILD ?= build
WEB_BUILD ?= build-web
# emscripten's own tools run on the node on PATH with Debian's node modules.
export NODE_PATH := /usr/share/nodejs$(if $(NODE_PATH),:$(NODE_PATH))
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all build run test deps clean format web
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

# The web page, build-web/quorvane98.html: the same program built with
# emscripten; the native build's converters make its data.
$(WEB_BUILD)/CMakeCache.txt: | deps
	emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release \
	  -DQUORVANE_HOST_BUILD=$(abspath $(BUILD))

web: build $(WEB_BUILD)/CMakeCache.txt
	cmake --build $(WEB_BUILD) -j $(JOBS)

run: build
	./$(BUILD)/quorvane98 $(ARGS)

test: build web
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
	rm -rf $(BUILD) $(WEB_BUILD)
