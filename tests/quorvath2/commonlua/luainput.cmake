# The joystick module and the input manager's Game functions, over a fake
# controller driver.
nq_test(test_quorvath2_luajoystick
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/luajoystick_test.cpp
  DEPS nq_luainput nq_inputmanager nq_luahost nq_settings nq_kernel
  LIBS ${CMAKE_DL_LIBS})
