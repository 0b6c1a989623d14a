# TARN AMP: the two commands a newcomer needs are `make run` and `make test`; `make help` lists all.
BUILD_DIR ?= build
JOBS ?= 2
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
LV2DIR ?= $(PREFIX)/lib/lv2
VST3DIR ?= $(PREFIX)/lib/vst3

# What install and package ship.
SHIPPED := TarnAmp_Standalone TarnAmp_LV2 TarnAmp_VST3 tarn-render

.PHONY: all help deps configure build run test bench screenshots clean shipped install install-user uninstall uninstall-user package

all: build

help:
	@echo "make run             build and start the standalone app"
	@echo "make test            build everything and run every test"
	@echo "make bench           build and run the DSP benchmark"
	@echo "make screenshots     PNGs of every page (1600 x 800 and 1200 x 600) in $(BUILD_DIR)/screenshots"
	@echo "make install         install into PREFIX (default /usr/local; needs root there):"
	@echo "                       PREFIX/bin/tarn-amp, PREFIX/bin/tarn-render,"
	@echo "                       LV2DIR/tarn-amp.lv2 (default PREFIX/lib/lv2),"
	@echo "                       VST3DIR/tarn-amp.vst3 (default PREFIX/lib/vst3),"
	@echo "                       PREFIX/share/applications/tarn-amp.desktop and its icon"
	@echo "                     e.g. make && sudo make install; DESTDIR=... stages it elsewhere"
	@echo "make install-user    install for yourself, no root: ~/.local/bin, ~/.local/share,"
	@echo "                       plug-ins in ~/.lv2 and ~/.vst3 where hosts look for them"
	@echo "make uninstall       remove what make install put into PREFIX (same PREFIX)"
	@echo "make uninstall-user  remove what make install-user installed"
	@echo "make package         build the Debian package $(BUILD_DIR)/tarn-amp_<version>_<arch>.deb"
	@echo "                       (sudo apt install ./$(BUILD_DIR)/tarn-amp_*.deb)"
	@echo "make clean           delete $(BUILD_DIR)"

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

screenshots: configure
	@cmake --build $(BUILD_DIR) -j$(JOBS) --target tarn-screenshots
	@"$(BUILD_DIR)/tools/screenshots/tarn-screenshots" $(BUILD_DIR)/screenshots 1600
	@"$(BUILD_DIR)/tools/screenshots/tarn-screenshots" $(BUILD_DIR)/screenshots/1200 1200

# An existing build tree is reused as it is, so `sudo make install` after `make` compiles nothing
# as root; the tests are not needed to install.
shipped:
	@test -f $(BUILD_DIR)/CMakeCache.txt || $(MAKE) --no-print-directory configure
	@cmake --build $(BUILD_DIR) -j$(JOBS) --target $(SHIPPED)

install: shipped
	@sh packaging/install.sh install $(BUILD_DIR) $(PREFIX) $(LV2DIR) $(VST3DIR)

install-user:
	@$(MAKE) --no-print-directory install PREFIX=$(HOME)/.local LV2DIR=$(HOME)/.lv2 VST3DIR=$(HOME)/.vst3

uninstall:
	@sh packaging/install.sh uninstall $(PREFIX)

uninstall-user:
	@$(MAKE) --no-print-directory uninstall PREFIX=$(HOME)/.local

package: shipped
	@cd $(BUILD_DIR) && env -u TARN_LV2_DIR -u TARN_VST3_DIR -u DESTDIR cpack -G DEB
	@ls $(BUILD_DIR)/tarn-amp_*.deb

clean:
	@rm -rf $(BUILD_DIR)
