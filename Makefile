# Kavoskop: build, sample data, tests, fuzzing and benchmarks.
#   make        build build/kavoskop
#   make demo   install what is missing, build, write the sample data, open it
#   make test   install what is missing, build, run every test
#   make fuzz   build the libFuzzer targets (clang) in build-fuzz/
#   make fuzz-lang  fuzz every target FUZZ_MINUTEN minutes (default 10), keep findings
#   make bench  run the benchmarks, one "name: value" line per figure

BAU   := build
SAN   := build-san
FUZZ  := build-fuzz
JOBS  ?= $(shell nproc)
BEISPIEL := $(BAU)/beispiel

.PHONY: all pakete programm demo test test-haupt test-san test-fuzz fuzz fuzz-lang bench clean

all: programm

pakete:
	@bash tools/pakete.sh

$(BAU)/build.ninja:
	cmake -S . -B $(BAU) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

programm: $(BAU)/build.ninja
	cmake --build $(BAU) -j$(JOBS) --target kavoskop kavoskop_beispiel

$(BEISPIEL)/fertig: programm
	$(BAU)/tools/kavoskop_beispiel $(BEISPIEL)
	touch $@

demo: pakete $(BEISPIEL)/fertig
	$(BAU)/kavoskop --oeffne $(BEISPIEL)/dvt

test: pakete
	$(MAKE) test-haupt test-san test-fuzz

test-haupt: $(BAU)/build.ninja
	cmake --build $(BAU) -j$(JOBS)
	cd $(BAU) && ctest --output-on-failure -j$(JOBS) -LE opengl
	cd $(BAU) && xvfb-run -a -s "-screen 0 1920x1200x24" ctest --output-on-failure -L opengl

# The algorithm libraries and their tests under AddressSanitizer and UBSan.
test-san:
	cmake -S . -B $(SAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKAVOSKOP_NUR_KERN=ON -DKAVOSKOP_SANITIZE=ON -DKAVOSKOP_BENCH=OFF
	cmake --build $(SAN) -j$(JOBS)
	cd $(SAN) && ctest --output-on-failure -j$(JOBS)

fuzz:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVOSKOP_FUZZ=ON
	cmake --build $(FUZZ) -j$(JOBS)

# A short run of every fuzz target; longer runs: build-fuzz/fuzz/.../fuzz_NAME
test-fuzz: fuzz
	bash tools/fuzz_kurz.sh $(FUZZ)

# Longer runs on demand, from the regression files; each finding becomes a
# new regression file in tests/fuzz-regression/.
fuzz-lang: fuzz
	bash tools/fuzz_lang.sh $(FUZZ)

bench: pakete $(BAU)/build.ninja
	cmake --build $(BAU) -j$(JOBS)
	bash bench/alle.sh $(BAU)

clean:
	rm -rf $(BAU) $(SAN) $(FUZZ)
