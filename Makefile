# Thin wrapper around CMake.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all test demo clean test-asan bench

all:
	@cmake -S . -B $(BUILD) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

test: all
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: all
	@bash demo/build-demo.sh $(BUILD)/demo
	@cd $(BUILD)/demo/DOORS/OLM && TAVERN=$(CURDIR)/$(BUILD)/demo/TAVERN TAVERN_DRIVE_C=$(CURDIR)/$(BUILD)/demo $(CURDIR)/$(BUILD)/olm 1

test-asan:
	@cmake -S . -B build-asan -DOLM_SANITIZE=ON >/dev/null
	@cmake --build build-asan -j $(JOBS)
	@cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) build-asan
