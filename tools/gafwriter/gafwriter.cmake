# Writers of the mesh files: a library for tests, benchmarks and fuzz seeds
# (users include "gafwriter/gafwrite.h"), and the program bin/gafwriter that
# writes the sample meshes and the seeds of the mesh readers.
nq_component(gafwrite
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/gafwrite.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gafsamples.cpp)
target_include_directories(gafwrite PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_include_directories(gafwrite_lib PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)

nq_program(gafwriter SOURCES ${CMAKE_CURRENT_LIST_DIR}/main.cpp DEPS gafwrite)
