# The platform layers: opening web addresses, the system values of the
# machine report, and the display's size.
nq_test(platform_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/browser_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sysinfo_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/displaysize_test.cpp
  DEPS nq_browser nq_sysinfo nq_displaysize)

# The display's size asked of an X screen of known size.
if(TARGET platform_test)
  find_program(NQ_XVFB_RUN xvfb-run)
  if(NQ_XVFB_RUN)
    add_test(NAME DisplaySizeUnderXvfb
             COMMAND ${NQ_XVFB_RUN} -a -s "-screen 0 1280x720x24"
                     env NQ_TEST_SCREEN_SIZE=1280x720 $<TARGET_FILE:platform_test> --gtest_filter=DisplaySize.*)
  endif()
endif()
