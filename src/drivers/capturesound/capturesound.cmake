# Stand-in sound-output driver that captures the mixed output. Built twice
# under two driver names, so tests can switch from one driver to another.
nq_plugin(capturesound SOURCES ${CMAKE_CURRENT_LIST_DIR}/capturesound.cpp)
nq_plugin(capturesound2 SOURCES ${CMAKE_CURRENT_LIST_DIR}/capturesound.cpp)
target_compile_definitions(capturesound2 PRIVATE CAPTURESOUND_NAME="CaptureSound2" CAPTURESOUND_PRIORITY=5)
