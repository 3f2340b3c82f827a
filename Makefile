# Thin wrapper around CMake.
BUILD ?= build
# The programs alone, without the tests (make demo, make install).
PROGRAMS_BUILD ?= build-programs
JOBS ?= $(shell nproc)
NODE ?= 1
MAKEFLAGS += --no-print-directory

.PHONY: all programs test demo demo-reset board clean test-asan fuzz install bench

all:
	@cmake -S . -B $(BUILD) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

programs:
	@cmake -S . -B $(PROGRAMS_BUILD) -DBUILD_TESTING=OFF >/dev/null
	@cmake --build $(PROGRAMS_BUILD) -j $(JOBS)

test: all
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Builds and runs the benchmarks; each prints its figure, the in-run
# reference, the budget and PASS or FAIL (docs/benchmarks.md).
BENCHES = bench_display bench_print bench_latency bench_idle bench_hangup bench_startup bench_signals bench_nodes
bench:
	@cmake -S . -B $(BUILD) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target olm bench_first_byte $(BENCHES)
	@status=0; for b in $(BENCHES); do $(BUILD)/$$b || status=1; done; exit $$status

# The demo board is built once in $(PROGRAMS_BUILD)/demo and built again
# when its sources change; make demo-reset builds it anew.
demo: programs
	@bash demo/run-demo.sh $(PROGRAMS_BUILD) $(NODE)

demo-reset: programs
	@bash demo/build-demo.sh --reset $(PROGRAMS_BUILD)/demo $(PROGRAMS_BUILD)/tavrec

# The live board on the same demo BBS: telnet 127.0.0.1 $(PORT) from two
# terminals, and each caller gets a node of the board.
PORT ?= 2323
board: programs
	@bash demo/run-demo.sh --board --port $(PORT) $(PROGRAMS_BUILD)

test-asan:
	@cmake -S . -B build-asan -DOLM_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG='-O1 -g1' >/dev/null
	@cmake --build build-asan -j $(JOBS)
	@cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS)

# make fuzz SECONDS=60 runs every fuzz target that long on its corpus.
# clang 19's libFuzzer keeps its rare features in a bit set; clang 14's
# searched a list of them for every feature of every input, which took
# half the time of the larger targets.
SECONDS ?= 20
FUZZ_JOBS ?= $(JOBS)
FUZZ_CC ?= clang-19
FUZZ_CXX ?= clang++-19
# The fuzz build is optimised at -O2: the kit's small helpers are inlined,
# so their calls and stack frames (each a separate allocation under
# AddressSanitizer) leave the path of every input. The sanitizers and the
# coverage instrumentation are those of -O1, applied to the optimised code.
fuzz:
	@cmake -S . -B build-fuzz -DOLM_FUZZ=ON -DCMAKE_C_COMPILER=$(FUZZ_CC) -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG='-O2 -g1' >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target fuzzers
	@bash fuzz/run.sh build-fuzz $(SECONDS) $(FUZZ_JOBS)

# make install [DESTDIR=/tmp/x] [PREFIX=/usr/local]: the programs, their
# manual pages, the demo sources and the kit; no test is built.
PREFIX ?= /usr/local
install: programs
	@cmake --install $(PROGRAMS_BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) $(PROGRAMS_BUILD) build-asan build-fuzz
