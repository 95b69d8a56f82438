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
    ${CMAKE_CURRENT_LIST_DIR}/iuplua_api_test.cpp
  DEPS nq_uidriver nq_iupcore nq_luahost nq_luaencbuf nq_luna nq_encode nq_kernel)
# iuplua_api_test.cpp records the driver calls of table iup's rows through
# wrappers of these functions (linkage names).
if(TARGET test_iup_lua)
  target_link_options(test_iup_lua PRIVATE "LINKER:--wrap=_Z8IupFlushv,--wrap=_Z7IupHelpPKc,--wrap=_Z11IupLoopStepv,--wrap=_Z11IupMainLoopv,--wrap=_Z6IupMapP7Ihandle,--wrap=_Z10IupMapFontPKc,--wrap=_Z12IupUnMapFontPKc,--wrap=_Z10IupMessagePKcS0_,--wrap=_Z8IupPopupP7Ihandleii,--wrap=_Z11IupSetOwnerP7IhandleS0_,--wrap=_Z11IupGetFocusv,--wrap=_Z11IupSetFocusP7Ihandle,--wrap=_Z13IupGetCapturev,--wrap=_Z13IupSetCaptureP7Ihandle,--wrap=_Z17IupReleaseCaptureP7Ihandle,--wrap=_Z7IupShowP7Ihandle,--wrap=_Z9IupShowXYP7Ihandleii,--wrap=_Z7IupHideP7Ihandle,--wrap=_Z10IupRefreshP7Ihandle,--wrap=_Z9qdAnimateP7Ihandleiiiiiiiiii,--wrap=_Z21qdForceControlVisibleP7Ihandleii,--wrap=_Z24qdEndForceControlVisibleP7Ihandle,--wrap=_Z15qdLuaDoDragDropP9lua_State,--wrap=_Z19qdLuaCancelDragDropP9lua_State,--wrap=_Z21qdLuaRetrievePasswordP9lua_State")
endif()

nq_test(test_iup_driver
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/qd_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_map_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_layout_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_font_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_widgets_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/focus_test.cpp
  DEPS nq_uidriver nq_iupcore nq_luahost nq_kernel)
