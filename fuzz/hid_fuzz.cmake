# The HID report descriptor parser and the device layer's element tree;
# input reports read against a parsed descriptor up to the controller
# driver's records.
nq_fuzz(fuzz_hiddescriptor
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_hiddescriptor.cpp
  DEPS nq_hid)
target_include_directories(fuzz_hiddescriptor PRIVATE ${PROJECT_SOURCE_DIR}/tests)
nq_fuzz(fuzz_hidreport
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_hidreport.cpp
  DEPS nq_inputmanager)
target_include_directories(fuzz_hidreport PRIVATE ${PROJECT_SOURCE_DIR}/tests)
