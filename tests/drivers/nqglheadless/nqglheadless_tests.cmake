# The headless render driver, loaded as a plug-in from the build's drivers
# directory.
nq_test(test_nqglheadless
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/nqglheadless_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/headlessstate_test.cpp
  DEPS nq_nqgl nq_settings nq_math
  LIBS ${CMAKE_DL_LIBS}
  LABELS threaded)
if(TARGET test_nqglheadless)
  add_dependencies(test_nqglheadless nqglheadless)
endif()
