# The input manager: codes and names, actions, bindings and action values.
nq_test(test_nq_input
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/inputcode_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/inputmanager_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/inputbindings_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/inputpointer_test.cpp
  DEPS nq_inputmanager nq_envelope nq_settings
  LIBS ${CMAKE_DL_LIBS})

# The HID device layer and the controller driver over made-up devices.
nq_test(test_nq_hid
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/hid_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gmacinput_test.cpp
  DEPS nq_inputmanager
  LIBS ${CMAKE_DL_LIBS})
