# The two entry points of a fresh machine:
#   make run   installs what is missing, builds what the client's main job
#              needs (the client, the stand-in drivers, the sample data) and
#              runs it
#   make test  installs what is missing, builds everything, runs every test
# for developers:
#   make pictures  redraws the reference pictures of the widget kit
#              (tests/nq/nqiface/data/*.png), of the rich elements
#              (tests/iup/data/richpicture.png) and of the sample world drawn
#              by the OpenGL driver (tests/drivers/nqglopengl/data/*.png)
#              after an intended change of the look: the sample skin, the
#              test card, the rasteriser or the sample scene; look at the new
#              pictures before committing them
#   make play  builds the client with the OpenGL render driver and starts it
#              in a window (needs a display)
# and for CI:
#   make test-threaded  builds and runs only the tests labelled "threaded"
#              (configure with CMAKE_FLAGS=-DNQ_TSAN=ON for ThreadSanitizer)
BUILD ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)
# Extra ctest arguments, e.g. CTEST_FLAGS="-LE slow" to leave out the
# client runs on the software rasteriser.
CTEST_FLAGS ?=

# What `make run` builds: the client program and its run directory (the
# sample archive, the stand-in render and sound drivers, config.ini).
RUN_TARGETS = quorvathclient sample_data client_run_dir

.PHONY: deps configure build run play test pictures build-threaded test-threaded bench clean

deps:
	@bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: configure
	cmake --build $(BUILD) -j $(JOBS) --target $(RUN_TARGETS)
	@bash scripts/run.sh $(BUILD)

play: configure
	cmake --build $(BUILD) -j $(JOBS) --target $(RUN_TARGETS) nqglopengl
	@bash scripts/play.sh $(BUILD)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) $(CTEST_FLAGS)

pictures: configure
	cmake --build $(BUILD) -j $(JOBS) --target test_nq_nqiface test_iup_picture test_nqglopengl_scene
	cd $(BUILD) && NQ_UPDATE_PICTURES=1 ctest --output-on-failure -R 'Picture\.'

build-threaded: configure
	cmake --build $(BUILD) -j $(JOBS) --target threaded_tests

test-threaded: build-threaded
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -L threaded

bench: deps
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DNQ_BENCH=ON -DNQ_TESTS=OFF
	cmake --build build-bench -j $(JOBS)

clean:
	rm -rf $(BUILD)
