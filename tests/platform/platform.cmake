# The platform layers: opening web addresses and the system values of the
# machine report.
nq_test(platform_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/browser_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sysinfo_test.cpp
  DEPS nq_browser nq_sysinfo)
