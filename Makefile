# The two commands of the README: `make run` and `make test`; `make package`
# builds the Debian packages into $(BUILD)/packages.
BUILD ?= build
DEMO  ?= $(BUILD)/demo
JOBS  ?= $(shell nproc)
FUZZ_SECONDS ?= 60

.PHONY: run test tsan fuzz deps configure build bench package clean

run: build
	./scripts/run-demo.sh "$(BUILD)" "$(DEMO)"

test: build
	./scripts/run-tests.sh "$(BUILD)"

tsan: configure
	./scripts/run-sanitized-tests.sh "$(BUILD)" thread

# libFuzzer needs clang, which only this target installs.
fuzz:
	./scripts/install-deps.sh clang libclang-rt-14-dev
	FUZZ_SECONDS="$(FUZZ_SECONDS)" ./scripts/run-fuzzers.sh "$(BUILD)"

package: build
	cd "$(BUILD)" && cpack -B packages

bench: build
	./scripts/run-benchmarks.sh "$(BUILD)"

deps:
	./scripts/install-deps.sh

configure: deps
	cmake -S . -B "$(BUILD)" -G Ninja

build: configure
	cmake --build "$(BUILD)" -j $(JOBS)

clean:
	rm -rf "$(BUILD)"
