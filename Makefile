# The two commands of the README: `make run` and `make test`.
BUILD ?= build
DEMO  ?= $(BUILD)/demo
JOBS  ?= $(shell nproc)

.PHONY: run test tsan deps configure build bench clean

run: build
	./scripts/run-demo.sh "$(BUILD)" "$(DEMO)"

test: build
	cd "$(BUILD)" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 600
	./scripts/run-sanitized-tests.sh "$(BUILD)" address,undefined

tsan: configure
	./scripts/run-sanitized-tests.sh "$(BUILD)" thread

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
