# Plug-ins that exercise the driver loader, written to a test directory
# instead of the build's "drivers" directory; the tests copy the ones they
# need into a temporary "drivers" directory.
set(NQ_SUPERVISOR_TEST_PLUGINS ${PROJECT_BINARY_DIR}/tests/nq/supervisor/plugins)

function(nq_supervisor_test_plugin name source)
  nq_plugin(${name} SOURCES ${CMAKE_CURRENT_LIST_DIR}/plugins/${source})
  set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${NQ_SUPERVISOR_TEST_PLUGINS})
  target_compile_definitions(${name} PRIVATE ${ARGN})
endfunction()

if(NQ_TESTS)
  # Sound drivers: two good ones, an old interface version, one that says it
  # does not work.
  nq_supervisor_test_plugin(svsound_a svtestsound.cpp SVTEST_NAME="SoundA" SVTEST_PRIORITY=-200)
  nq_supervisor_test_plugin(svsound_b svtestsound.cpp SVTEST_NAME="SoundB" SVTEST_PRIORITY=-300)
  nq_supervisor_test_plugin(svsound_c svtestsound.cpp SVTEST_NAME="SoundC" SVTEST_PRIORITY=-300)
  nq_supervisor_test_plugin(svsound_old svtestsound.cpp SVTEST_NAME="SoundOld" SVTEST_VERSION=9)
  nq_supervisor_test_plugin(svsound_broken svtestsound.cpp SVTEST_NAME="SoundBroken" SVTEST_PRIORITY=100
                            SVTEST_USABLE=0)
  # A render driver of version 140 with a sound driver of version 9.
  nq_supervisor_test_plugin(svmixed svmixed.cpp)
  # A sound driver whose name is as long as a setting can hold (255).
  string(REPEAT "L" 255 long_name)
  nq_supervisor_test_plugin(svsound_long svtestsound.cpp SVTEST_NAME="${long_name}" SVTEST_PRIORITY=-400)
  # Records without a name or a function before one good record.
  nq_supervisor_test_plugin(svmalformed svmalformed.cpp)
  # No GetDrivers.
  nq_supervisor_test_plugin(svnoentry svnoentry.cpp)
endif()
