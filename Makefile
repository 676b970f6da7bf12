# Kavoskop: build, sample data, tests, fuzzing and benchmarks.
#   make        build build/kavoskop
#   make demo   install what is missing, build, write the sample data, open it
#   make test   install what is missing, build, run every test; prints the
#               wall time of each stage and the total at the end and writes
#               them to build/stufen.txt
#   make fuzz   build the libFuzzer targets (clang) in build-san/
#   make fuzz-lang  fuzz every target FUZZ_MINUTEN minutes (default 10), keep findings
#   make bench  run the benchmarks, one "name: value" line per figure
#   make paket  build the Debian package build/kavoskop_VERSION_amd64.deb

BAU   := build
SAN   := build-san
TSAN  := build-tsan
JOBS  ?= $(shell nproc)
BEISPIEL := $(BAU)/beispiel

.PHONY: all pakete programm paket demo test test-bau test-kern test-gl test-asan test-tsan test-fuzz fuzz fuzz-lang bench clean

all: programm

pakete:
	@bash tools/pakete.sh

# Warnings are errors (KAVOSKOP_WERROR) in every tree `make test` builds.
$(BAU)/build.ninja:
	cmake -S . -B $(BAU) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVOSKOP_WERROR=ON

# The program, the sample generator, and the manual page and documents that
# `cmake --install` installs beside the program.
programm: $(BAU)/build.ninja
	cmake --build $(BAU) -j$(JOBS) --target kavoskop kavoskop_beispiel kavoskop_beigaben

# CPack installs the program, its manual page and documents into the package;
# dpkg-shlibdeps names the libraries it needs.
paket: $(BAU)/build.ninja
	cmake --build $(BAU) -j$(JOBS) --target kavoskop kavoskop_beigaben
	cd $(BAU) && cpack -G DEB

$(BEISPIEL)/fertig: programm
	$(BAU)/tools/kavoskop_beispiel $(BEISPIEL)
	touch $@

demo: pakete $(BEISPIEL)/fertig
	$(BAU)/kavoskop --oeffne $(BEISPIEL)/dvt

# The stages of `make test`, each the target test-NAME, timed one by one.
STUFEN := bau kern gl asan tsan fuzz

test: pakete
	@MAKE="$(MAKE)" bash tools/stufen.sh -o $(BAU)/stufen.txt $(STUFEN)

test-bau: $(BAU)/build.ninja
	cmake --build $(BAU) -j$(JOBS)

test-kern:
	cd $(BAU) && ctest --output-on-failure -j$(JOBS) -LE opengl

test-gl:
	cd $(BAU) && xvfb-run -a -s "-screen 0 1920x1200x24" ctest --output-on-failure -L opengl

# The sanitizer tree, built with clang: the whole program under
# AddressSanitizer and UBSan, and the libFuzzer targets beside it.
SAN_KONFIGURIEREN := cmake -S . -B $(SAN) -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	-DCMAKE_BUILD_TYPE=Debug -DKAVOSKOP_SANITIZE=address -DKAVOSKOP_FUZZ=ON -DKAVOSKOP_BENCH=OFF -DKAVOSKOP_WERROR=ON

# The sanitizer tree's tests: every test that needs no OpenGL, and the fuzz
# targets' regression files. Leaks inside Debian's libraries are listed in
# tools/lsan_fremd.supp; the sanitizer's summary of the suppressions it used
# stays off standard error, which tests compare line by line.
test-asan:
	$(SAN_KONFIGURIEREN)
	cmake --build $(SAN) -j$(JOBS)
	cd $(SAN) && LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan_fremd.supp:print_suppressions=0 ctest --output-on-failure -j$(JOBS) -LE opengl

# The model's background jobs under ThreadSanitizer: the tests labelled
# faeden where they are declared (tests/), built by the target
# kavoskop_faeden with the model library they need. Qt's own calls into the
# sanitizer's interceptors are left out; the model marks its hand-offs
# through Qt's queues itself.
test-tsan:
	cmake -S . -B $(TSAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKAVOSKOP_SANITIZE=thread -DKAVOSKOP_BENCH=OFF -DKAVOSKOP_WERROR=ON
	cmake --build $(TSAN) -j$(JOBS) --target kavoskop_faeden
	cd $(TSAN) && TSAN_OPTIONS=ignore_noninstrumented_modules=1 ctest --output-on-failure -j$(JOBS) -L faeden

fuzz:
	$(SAN_KONFIGURIEREN)
	cmake --build $(SAN) -j$(JOBS) --target kavoskop_fuzzziele

# A short run of every fuzz target; longer runs: build-san/fuzz/.../fuzz_NAME
test-fuzz: fuzz
	bash tools/fuzz_kurz.sh $(SAN)

# Longer runs on demand, from the regression files; each finding becomes a
# new regression file in tests/fuzz-regression/.
fuzz-lang: fuzz
	bash tools/fuzz_lang.sh $(SAN)

bench: pakete $(BAU)/build.ninja
	cmake --build $(BAU) -j$(JOBS)
	bash bench/alle.sh $(BAU)

clean:
	rm -rf $(BAU) $(SAN) $(TSAN)
