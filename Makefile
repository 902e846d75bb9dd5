# Frostpad: `make run` builds and starts the app; `make test` runs every test layer.
SHELL := /bin/bash
HOST_BUILD := build/host
UI_DIST := build/ui
JOBS ?= 2
# make install: where the program goes (DESTDIR, when set, is put in front of it).
PREFIX ?= /usr/local

.PHONY: all setup pages host build run test lint format bench clean install deb package-test

all: build

setup:
	@tools/setup.sh

pages: setup
	npm run build --silent

# With CI set (.ci/run sets it), a compiler warning fails the build (FROSTPAD_WERROR).
host: pages
	cmake -S . -B $(HOST_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFROSTPAD_UI_DIST=$(CURDIR)/$(UI_DIST) \
	  -DFROSTPAD_WERROR=$(if $(CI),ON,OFF) >/dev/null
	cmake --build $(HOST_BUILD) -j $(JOBS)

build: host

run: build
	@if [[ -z "$$DISPLAY" ]]; then \
	  echo "Frostpad needs an X11 display, and DISPLAY is not set. Run it from a desktop session (or set DISPLAY)." >&2; \
	  exit 1; \
	fi
	./$(HOST_BUILD)/frostpad

# Installs the program, its desktop entry, icons, metainfo and manual page under PREFIX,
# from the build in build/host (built first when missing, so `make build && sudo make install`
# builds nothing as root).
install:
	@[[ -x $(HOST_BUILD)/frostpad ]] || $(MAKE) build
	DESTDIR="$(DESTDIR)" cmake --install $(HOST_BUILD) --prefix "$(PREFIX)" --strip

# The Debian package, built the Debian way from debian/: build/deb/frostpad_<version>_<arch>.deb.
deb: setup
	JOBS=$(JOBS) tools/deb.sh

# Builds the package, checks it (lintian, its contents) and starts it from a throwaway root.
package-test: deb
	tools/package-test.sh

lint: setup
	tools/lint.sh

format: setup
	clang-format -i $$(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'bench/*.cpp' 'fuzz/*.cpp')
	npm run format --silent

test: build
	tools/test.sh

bench: build
	tools/bench.sh

clean:
	rm -rf build
