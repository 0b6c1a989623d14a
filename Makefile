# TARN AMP: the two commands a newcomer needs are `make run` and `make test`.
BUILD_DIR ?= build
JOBS ?= 2
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test bench clean

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j$(JOBS)

run: configure
	@cmake --build $(BUILD_DIR) -j$(JOBS) --target TarnAmp_Standalone
	@"$(BUILD_DIR)/TarnAmp_artefacts/Release/Standalone/TARN AMP"

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure --no-tests=error -j$(JOBS)

bench: configure
	@cmake --build $(BUILD_DIR) -j$(JOBS) --target tarn-bench
	@"$(BUILD_DIR)/tools/bench/tarn-bench"

clean:
	@rm -rf $(BUILD_DIR)
