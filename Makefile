# make test: install what is missing, build, run every test.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: test demo setup configure build bench clean

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# make demo: the example plate through dulko3d, with its STL, STEP, project folder and report
# written under the build folder.
DEMO = $(BUILD)/demo
demo: build
	mkdir -p $(DEMO)/plate.dulko
	$(BUILD)/tool/dulko3d run examples/plate.dcmd --save $(DEMO)/plate.dulko/document.json \
	  --stl $(DEMO)/plate.stl --step $(DEMO)/plate.step > $(DEMO)/plate.report; \
	  status=$$?; cat $(DEMO)/plate.report; exit $$status

setup:
	bash scripts/setup.sh

configure: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

bench: build
	for b in $(BUILD)/bench/bench_*; do "$$b"; done

clean:
	rm -rf $(BUILD)
