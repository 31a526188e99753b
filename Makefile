# The project's commands. Each builds what it needs first.
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
WINDOWS_BUILD ?= build-windows
JOBS       ?= $(shell nproc)
# Extra cmake arguments for a new build folder, e.g. -DZEMP_WERROR=ON.
CMAKE_ARGS ?=
CMAKE_GEN   = cmake -G Ninja -Wno-dev $(CMAKE_ARGS)
PROGRAMS    = zemp zemp-index man-pages

.PHONY: build test tests asan tsan demo bench soak fuzz install uninstall package clean \
        fresh-check need-packages windows windows-tests windows-package

# The Debian packages that the commands asked for need (scripts/packages),
# installed first when missing; every command that builds depends on it.
PACKAGE_COMMANDS := $(shell sed -n 's/^\([a-z-]*\):.*/\1/p' scripts/packages)
need-packages:
	@scripts/need-packages.sh $(or $(filter $(PACKAGE_COMMANDS),$(or $(MAKECMDGOALS),build)),build)

# The programs and their man pages only: a new build folder is made without
# the tests, so that neither GoogleTest nor tmux is needed. A folder whose
# last configure failed (its cache is newer than its build.ninja), such as
# one where `make test` found no GoogleTest, is configured again without
# the tests.
build: need-packages
	@test $(BUILD)/build.ninja -nt $(BUILD)/CMakeCache.txt || \
	  $(CMAKE_GEN) -S . -B $(BUILD) -DBUILD_TESTING=OFF
	cmake --build $(BUILD) -j $(JOBS) --target $(PROGRAMS)

# Every test: the unit and end-to-end tests and the package check, then the
# unit and end-to-end tests again under ASan and UBSan, then the Windows
# build's unit tests under Wine.
test: tests asan windows-tests

tests: need-packages
	@grep -q '^BUILD_TESTING:BOOL=ON' $(BUILD)/CMakeCache.txt 2>/dev/null || \
	  $(CMAKE_GEN) -S . -B $(BUILD) -DBUILD_TESTING=ON
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)

asan: need-packages
	@grep -q '^ZEMP_E2E:BOOL=ON' $(ASAN_BUILD)/CMakeCache.txt 2>/dev/null || \
	  $(CMAKE_GEN) -S . -B $(ASAN_BUILD) -DZEMP_SANITIZE=ON -DZEMP_E2E=ON -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS) -L 'unit|e2e'

# The Windows build in $(WINDOWS_BUILD), cross-compiled by mingw-w64
# (cmake/mingw-w64.cmake), every program linked statically: zemp.exe and
# zemp-index.exe, on the Windows face of the host seam.
WINDOWS_GEN = $(CMAKE_GEN) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
windows: need-packages
	@test $(WINDOWS_BUILD)/build.ninja -nt $(WINDOWS_BUILD)/CMakeCache.txt || \
	  $(WINDOWS_GEN) -S . -B $(WINDOWS_BUILD) -DBUILD_TESTING=OFF
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# build-windows/zemp-<version>-win64.zip: zemp.exe and zemp-index.exe, the
# README and the man pages as Windows text (make test checks it).
windows-package: windows
	cmake --build $(WINDOWS_BUILD) --target windows-package
	@ls $(WINDOWS_BUILD)/zemp-*-win64.zip

# The Windows build's unit tests, cross-compiled with GoogleTest built from
# Debian's sources, run under Wine in a Wine prefix of the build folder's own
# (made at the first run, in seconds); then the plain-mode end-to-end tests
# of tests/e2e/under_wine.txt, the POSIX build's, against zemp.exe and
# zemp-index.exe under Wine. Runs after the POSIX tests in make test.
windows-tests: need-packages
	@grep -q '^BUILD_TESTING:BOOL=ON' $(WINDOWS_BUILD)/CMakeCache.txt 2>/dev/null || \
	  $(WINDOWS_GEN) -S . -B $(WINDOWS_BUILD) -DBUILD_TESTING=ON
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)
	cd $(WINDOWS_BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)
	@grep -q '^BUILD_TESTING:BOOL=ON' $(BUILD)/CMakeCache.txt 2>/dev/null || \
	  $(CMAKE_GEN) -S . -B $(BUILD) -DBUILD_TESTING=ON
	cmake --build $(BUILD) -j $(JOBS) --target e2e_test
	scripts/windows_e2e.sh $(BUILD) $(WINDOWS_BUILD)

# The unit tests, the end-to-end tests with zemp's default threads, and a
# scan of the quick benchmark's library, built with ThreadSanitizer: any data
# race between the scan and the threads that read folders ahead of it fails
# the run. The end-to-end runs without threads, and the two that stream a
# gigabyte against a clock, are left out: ThreadSanitizer only slows them.
tsan: need-packages
	@test -f $(TSAN_BUILD)/build.ninja || $(CMAKE_GEN) -S . -B $(TSAN_BUILD) -DZEMP_TSAN=ON
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target bench-library
	cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) -E 'threads0$$|Billion'
	TSAN_OPTIONS=halt_on_error=1 BUILD=$(TSAN_BUILD) scripts/bench.sh --quick

# Every fuzz target for FUZZ_SECONDS, built by clang with libFuzzer, ASan and
# UBSan. Each starts from its seeds in src/<folder>/fuzz_corpus/<name>; what it
# learns and finds stays in $(FUZZ_BUILD)/fuzz/<name>. Fails when any target
# crashes, leaks, times out or breaks an invariant.
FUZZ_SECONDS ?= 300
FUZZ_TARGETS  = text/text_file run/settings index/area_number index/name_analysis index/location_index
FUZZ_FLAGS   ?= -max_len=4096 -timeout=10 -rss_limit_mb=2048

fuzz: need-packages
	@test -f $(FUZZ_BUILD)/build.ninja || CC=clang CXX=clang++ $(CMAKE_GEN) -S . -B $(FUZZ_BUILD) -DZEMP_FUZZ=ON -DZEMP_E2E=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@failed=; \
	for target in $(FUZZ_TARGETS); do \
	  name=$${target#*/}; work=$(FUZZ_BUILD)/fuzz/$$name; \
	  mkdir -p $$work/corpus $$work/artifacts; \
	  echo "fuzz $$name for $(FUZZ_SECONDS) s (log in $$work/log)"; \
	  if ! $(FUZZ_BUILD)/src/$${target}_fuzz $$work/corpus src/$${target%%/*}/fuzz_corpus/$$name \
	      -max_total_time=$(FUZZ_SECONDS) $(FUZZ_FLAGS) -artifact_prefix=$$work/artifacts/ \
	      >$$work/log 2>&1; then \
	    tail -n 30 $$work/log; failed="$$failed $$name"; \
	  fi; \
	done; \
	if [ -n "$$failed" ]; then echo "fuzz: found faults in:$$failed"; exit 1; fi

# A sample library made afresh under build/demo, reviewed in this terminal.
demo: build
	scripts/demo.sh

# zemp and zemp-index against find(1) over a synthetic library of 200,000
# files and a 1,000,000-line index, made once under build/bench; with BIG=1,
# 2,000,000 files and 10,000,000 lines under build/bench-big (2 million
# inodes and about 250 MB of disk).
bench: build
	cmake --build $(BUILD) -j $(JOBS) --target bench-library
	BUILD=$(BUILD) WINDOWS_BUILD=$(WINDOWS_BUILD) scripts/bench.sh $(if $(BIG),--big)

# zemp killed with SIGKILL at SOAK_KILLS random moments of runs over
# SOAK_PAIRS pairs, one side of each in a folder of SOAK_FILES files; fails
# on any kill-log line lost, false or broken. The library stays in
# $(BUILD)/soak.
SOAK_KILLS ?= 1000
SOAK_FILES ?= 100000
SOAK_PAIRS ?= 200
soak: build
	cmake --build $(BUILD) -j $(JOBS) --target kill_soak
	$(BUILD)/kill_soak $(BUILD)/zemp $(BUILD)/soak $(SOAK_KILLS) $(SOAK_FILES) $(SOAK_PAIRS) $(SOAK_SEED)

# Stripped binaries and compressed man pages under PREFIX, by cmake's own
# install rules; DESTDIR is honoured. What was put there is listed in
# $(BUILD)/install_manifest.txt, which uninstall removes again (give it the
# same DESTDIR).
PREFIX  ?= /usr/local
DESTDIR ?=
export DESTDIR
install: build
	cmake --install $(BUILD) --prefix $(PREFIX) --strip

uninstall:
	@test -f $(BUILD)/install_manifest.txt || { echo "nothing installed from $(BUILD)"; exit 1; }
	sed 's|^|$(DESTDIR)|' $(BUILD)/install_manifest.txt | tr '\n' '\0' | xargs -0 rm -fv
	rm -f $(BUILD)/install_manifest.txt

# The Debian package $(BUILD)/zemp_<version>_<arch>.deb (needs dpkg-dev).
package: build
	cd $(BUILD) && cpack -G DEB

# make demo </dev/null and make test as a newcomer runs them on a fresh
# Debian 12: in a minimal root made afresh under $(FRESH)/root by mmdebstrap,
# on a clone of the committed HEAD. Prints both statuses; FRESH_CI=1 runs
# .ci/run there too. Needs root and takes minutes; not part of make test.
FRESH ?= build-fresh
fresh-check: need-packages
	scripts/fresh-check.sh $(FRESH)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD) $(WINDOWS_BUILD) $(FRESH)
