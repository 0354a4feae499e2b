# The two commands of the README: `make run` and `make test`.
BUILD_DIR  ?= build
BUILD_TYPE ?= RelWithDebInfo
# The break reminder's tests run a second time built with ThreadSanitizer.
TSAN_DIR   ?= build-tsan
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)

# What building and running need; the tests add an X server for the tests that start one.
RUN_PACKAGES  := cmake make g++ qt6-base-dev qt6-qpa-plugins nlohmann-json3-dev \
                 fonts-liberation2 fonts-dejavu-core
TEST_PACKAGES := $(RUN_PACKAGES) xvfb xauth fiu-utils libfiu-dev \
                 dpkg-dev desktop-file-utils appstream openbox x11-utils

.PHONY: all deps test-deps build run test package screenshots clean

all: build

deps:
	@tools/install-deps $(RUN_PACKAGES)

test-deps:
	@tools/install-deps $(TEST_PACKAGES)

CONFIGURE = test -f $(BUILD_DIR)/CMakeCache.txt || cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

build: deps
	@$(CONFIGURE)
	cmake --build $(BUILD_DIR) -j $(JOBS) --target oskavin

run: build
	$(BUILD_DIR)/app/oskavin

test: test-deps
	@$(CONFIGURE)
	cmake --build $(BUILD_DIR) -j $(JOBS)
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)
	@test -f $(TSAN_DIR)/CMakeCache.txt || cmake -S . -B $(TSAN_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DOSKAVIN_SANITIZE=thread
	cmake --build $(TSAN_DIR) -j $(JOBS) --target reminder_tests
	ctest --test-dir $(TSAN_DIR) --output-on-failure -j $(JOBS) -L reminder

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
	rm -rf $(BUILD_DIR) $(TSAN_DIR)
