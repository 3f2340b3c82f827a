# Thin wrapper around CMake.
BUILD ?= build
JOBS ?= $(shell nproc)
NODE ?= 1

.PHONY: all test demo clean test-asan bench

all:
	@cmake -S . -B $(BUILD) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

test: all
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: all
	@bash demo/run-demo.sh $(BUILD) $(NODE)

test-asan:
	@cmake -S . -B build-asan -DOLM_SANITIZE=ON >/dev/null
	@cmake --build build-asan -j $(JOBS)
	@cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) build-asan
