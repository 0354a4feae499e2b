# The two commands of the README: `make run` and `make test`.
BUILD_DIR  ?= build
BUILD_TYPE ?= RelWithDebInfo
# The break reminder's tests run built with ThreadSanitizer too.
TSAN_DIR   ?= build-tsan
# The whole suite runs built with AddressSanitizer and UndefinedBehaviorSanitizer,
# with clang so that the fuzz targets there are libFuzzer programs.
ASAN_DIR   ?= build-asan
FUZZ_DIR   ?= build-fuzz
FUZZ_SECONDS ?= 600
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)

# Every tree is built by Ninja, which starts a file's compile as soon as what
# it includes is there rather than once the libraries below it are built. The
# program and the sanitizers' tree are built with clang, quicker than g++ with
# the precompiled headers; the ThreadSanitizer tree with g++, since clang 14's
# ThreadSanitizer aborts when Qt starts a process. Every tree links with
# LLVM's linker, the quicker one.
LINKER         := -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld
TOOLCHAIN      := -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 $(LINKER)
# The reminder's few files gain nothing from g++'s precompiled headers, so
# that tree builds each file from its own includes alone, which also checks
# that they are complete.
TSAN_TOOLCHAIN := -G Ninja -DCMAKE_CXX_COMPILER=g++ -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON $(LINKER)

# What building and running need; the tests add an X server for the tests that start one.
RUN_PACKAGES  := cmake make ninja-build clang-14 lld qt6-base-dev qt6-qpa-plugins nlohmann-json3-dev libxcb1-dev \
                 qt6-l10n-tools qt6-tools-dev fonts-liberation2 fonts-dejavu-core \
                 libcanberra-dev libcanberra-pulse sound-theme-freedesktop libxcb-screensaver0-dev
TEST_PACKAGES := $(RUN_PACKAGES) xvfb xauth fiu-utils libfiu-dev \
                 dpkg-dev file desktop-file-utils appstream openbox x11-utils \
                 dbus at-spi2-core python3-pyatspi python3-icalendar python3-dbus python3-gi xdotool trayer wmctrl \
                 g++ libclang-rt-14-dev acl libxcb-xtest0-dev
SANITIZED = -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(TOOLCHAIN) -DOSKAVIN_SANITIZE=address,undefined -DOSKAVIN_FUZZ=ON

.PHONY: all deps test-deps build run test fuzz bench package screenshots clean

all: build

deps:
	@tools/install-deps $(RUN_PACKAGES)

test-deps:
	@tools/install-deps $(TEST_PACKAGES)

CONFIGURE = test -f $(BUILD_DIR)/CMakeCache.txt || cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(TOOLCHAIN)

build: deps
	@$(CONFIGURE)
	cmake --build $(BUILD_DIR) -j $(JOBS) --target oskavin

run: build
	$(BUILD_DIR)/app/oskavin

# The program's own tree runs the tests of the program as built for use
# (label as_built); the sanitizers' tree runs every test.
test: test-deps
	@$(CONFIGURE)
	cmake --build $(BUILD_DIR) -j $(JOBS) --target as_built_tests
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) -L as_built
	@test -f $(TSAN_DIR)/CMakeCache.txt || cmake -S . -B $(TSAN_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(TSAN_TOOLCHAIN) -DOSKAVIN_SANITIZE=thread
	cmake --build $(TSAN_DIR) -j $(JOBS) --target reminder_tests
	ctest --test-dir $(TSAN_DIR) --output-on-failure -j $(JOBS) -L reminder
	@test -f $(ASAN_DIR)/CMakeCache.txt || cmake -S . -B $(ASAN_DIR) $(SANITIZED)
	cmake --build $(ASAN_DIR) -j $(JOBS)
	ctest --test-dir $(ASAN_DIR) --output-on-failure -j $(JOBS) -LE package

# Each fuzz target for FUZZ_SECONDS, from its seeds (the loader's include the
# store's golden files); finds land in $(FUZZ_DIR).
fuzz: test-deps
	@cmake -S . -B $(FUZZ_DIR) $(SANITIZED) -DOSKAVIN_FUZZ_COVERAGE=ON > /dev/null
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz_loader fuzz_store fuzz_parse_date fuzz_minutes
	for target in loader store parse_date minutes; do \
	  mkdir -p $(FUZZ_DIR)/corpus/$$target && \
	  $(FUZZ_DIR)/tests/fuzz/fuzz_$$target -max_total_time=$(FUZZ_SECONDS) -artifact_prefix=$(FUZZ_DIR)/ \
	    $(FUZZ_DIR)/corpus/$$target tests/fuzz/seeds/$$target \
	    $$(test $$target = loader && echo tests/store/data/written-form) || exit 1; \
	done

# Times saves, handlers, loads, the log tab and start-up against their floors;
# the window cases run on a scratch desktop, as the desktop tests do.
bench: test-deps
	@$(CONFIGURE)
	cmake --build $(BUILD_DIR) -j $(JOBS) --target oskavin_bench
	cd $(BUILD_DIR) && bench/oskavin_bench

# A Debian package of the program, in build/.
package: test-deps
	@$(CONFIGURE)
	cmake --build $(BUILD_DIR) -j $(JOBS) --target oskavin
	cd $(BUILD_DIR) && cpack -G DEB

# Pictures of every screen, taken in a real window, for the README.
screenshots: test-deps
	@$(CONFIGURE)
	cmake --build $(BUILD_DIR) -j $(JOBS) --target screenshot_tour
	tools/take-screenshots $(BUILD_DIR)/tests/screens/screenshot_tour docs/screenshots

clean:
	rm -rf $(BUILD_DIR) $(TSAN_DIR) $(ASAN_DIR) $(FUZZ_DIR)
