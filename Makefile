# The project's commands. Each builds what it needs first.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
CMAKE_GEN   = cmake -G Ninja -Wno-dev

.PHONY: build test unit-asan demo bench fuzz install clean

build:
	@test -f $(BUILD)/build.ninja || $(CMAKE_GEN) -S . -B $(BUILD)
	cmake --build $(BUILD) -j $(JOBS)

# Every test, unit and end-to-end, then the unit tests again under ASan and UBSan.
test: build unit-asan
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

unit-asan:
	@test -f $(ASAN_BUILD)/build.ninja || $(CMAKE_GEN) -S . -B $(ASAN_BUILD) -DZEMP_SANITIZE=ON -DZEMP_E2E=OFF -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) -L unit

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)

# A sample library made afresh under build/demo, reviewed in this terminal.
demo: build
	scripts/demo.sh

# zemp and zemp-index against find(1) over a synthetic library of 200,000
# files and a 1,000,000-line index, made once under build/bench.
bench: build
	BUILD=$(BUILD) scripts/bench.sh

PREFIX  ?= /usr/local
DESTDIR ?=
install: build
	install -d $(DESTDIR)$(PREFIX)/bin $(DESTDIR)$(PREFIX)/share/man/man1
	install -m 755 $(BUILD)/zemp $(DESTDIR)$(PREFIX)/bin/zemp
	install -m 644 zemp.1 $(DESTDIR)$(PREFIX)/share/man/man1/zemp.1
