# Seed corpora of the fuzz targets: a library that the test links, and the
# program bin/fuzzseeds that writes them (the fuzz build runs it).
nq_component(fuzzseeds
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/fuzzseeds.cpp
    ${CMAKE_CURRENT_LIST_DIR}/storage_seeds.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stream_seeds.cpp
    ${CMAKE_CURRENT_LIST_DIR}/net_seeds.cpp
  DEPS nq_wgafnet nq_transport nq_socket nq_eventloop nq_encode nq_raylib nq_compress nq_cipher nq_kernel
  LIBS crypt lz4)
# Users include "fuzzseeds/fuzzseeds.h".
target_include_directories(fuzzseeds PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_include_directories(fuzzseeds_lib PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)

nq_program(fuzzseeds_program SOURCES ${CMAKE_CURRENT_LIST_DIR}/main.cpp DEPS fuzzseeds)
set_target_properties(fuzzseeds_program PROPERTIES OUTPUT_NAME fuzzseeds)
