# Helpers of the command-line programs: number options and stop signals.
nq_component(toolutil SOURCES ${CMAKE_CURRENT_LIST_DIR}/toolutil.cpp)
# Programs include "toolutil.h".
target_include_directories(toolutil_lib PUBLIC ${CMAKE_CURRENT_LIST_DIR})
