nq_test(test_iup_core
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/itable_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/registry_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/element_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/attribute_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/class_test.cpp
  DEPS nq_uidriver nq_iupcore nq_kernel)

nq_test(test_iup_lua
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/iuplua_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/matrixtree_lua_test.cpp
  DEPS nq_uidriver nq_iupcore nq_luahost nq_luaencbuf nq_luna nq_encode nq_kernel)

nq_test(test_iup_driver
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/qd_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_map_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_layout_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_font_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_widgets_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/focus_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_events_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_dialog_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_controls_test.cpp
  DEPS nq_uidriver nq_iupcore nq_luahost nq_nqglheadless nq_kernel)
