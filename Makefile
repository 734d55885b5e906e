# make test: install what is missing, build, run every test.
# make test-sanitize: the same suite under AddressSanitizer and UndefinedBehaviorSanitizer.
BUILD ?= build
SANITIZE_BUILD ?= build-asan
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: test test-sanitize demo setup configure build bench clean

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# make demo: the example plate through dulko3d, with its STL, STEP, project folder and report
# written under the build folder; its last line gives the verdict and those paths. Builds the tool,
# its reader and the library, not the tests: what `cmake --install` installs is then built.
DEMO = $(BUILD)/demo
demo: configure
	cmake --build $(BUILD) -j $(JOBS) --target dulko3d dulko_reader dulko_capi
	bash scripts/demo.sh $(BUILD)/tool/dulko3d $(DEMO)

# Leaks are errors; the sanitizers' options come with each test (cmake/Dulko.cmake).
test-sanitize: setup
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DDULKO_SANITIZE=ON -DDULKO_BENCHMARKS=OFF $(CMAKE_FLAGS)
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && ctest --output-on-failure -j $(JOBS)

setup:
	bash scripts/setup.sh

configure: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

bench: build
	for b in $(BUILD)/bench/bench_*; do "$$b"; done

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)
