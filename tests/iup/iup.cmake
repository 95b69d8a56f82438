nq_test(test_iup_core
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/itable_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/registry_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/element_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/attribute_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/class_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/predial_test.cpp
  DEPS nq_uidriver nq_iupcore nq_kernel)

nq_test(test_iup_lua
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/iuplua_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/matrixtree_lua_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/iuplua_api_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/scanf_test.cpp
  DEPS nq_uidriver nq_iupcore nq_luahost nq_luaencbuf nq_luna nq_encode nq_kernel)
# iuplua_api_test.cpp records the driver calls of table iup's rows through
# link-time wrappers of these functions (by linkage name).
if(TARGET test_iup_lua)
  set(iuplua_api_wrapped
    _Z8IupFlushv _Z7IupHelpPKc _Z11IupLoopStepv _Z11IupMainLoopv _Z6IupMapP7Ihandle
    _Z10IupMapFontPKc _Z12IupUnMapFontPKc _Z10IupMessagePKcS0_ _Z8IupPopupP7Ihandleii
    _Z11IupSetOwnerP7IhandleS0_ _Z11IupGetFocusv _Z11IupSetFocusP7Ihandle _Z13IupGetCapturev
    _Z13IupSetCaptureP7Ihandle _Z17IupReleaseCaptureP7Ihandle _Z7IupShowP7Ihandle
    _Z9IupShowXYP7Ihandleii _Z7IupHideP7Ihandle _Z10IupRefreshP7Ihandle
    _Z9qdAnimateP7Ihandleiiiiiiiiii _Z21qdForceControlVisibleP7Ihandleii
    _Z24qdEndForceControlVisibleP7Ihandle _Z15qdLuaDoDragDropP9lua_State
    _Z19qdLuaCancelDragDropP9lua_State _Z21qdLuaRetrievePasswordP9lua_State)
  list(TRANSFORM iuplua_api_wrapped PREPEND "LINKER:--wrap=")
  target_link_options(test_iup_lua PRIVATE ${iuplua_api_wrapped})
endif()

nq_test(test_iup_driver
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/qd_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_map_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_layout_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_font_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_widgets_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_menu_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_panels_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_attr_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/focus_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_show_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_destroy_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_anim_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_events_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_ownerscroll_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_dialog_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_controls_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_tree_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_navmap_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_dnd_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_progressbar_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_modelview_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_matrix_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/deeptree_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_bulkmap_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_ownercycle_test.cpp
  DEPS nq_uidriver nq_iupcore nq_luahost nq_luaencbuf nq_luna nq_encode nq_nqglheadless nq_kernel)

nq_test(test_iup_led
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/led_test.cpp
  DEPS nq_uidriver nq_iupcore nq_luahost nq_kernel)

nq_test(test_iup_bindings
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/iupbindings_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/iupbindings_lua_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/iuplua_misuse_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_ownerparts_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_walkrule_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_answered_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_menudialog_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_menucapture_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_popuploop_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_revealed_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_listrows_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_callbackkinds_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_references_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_midcall_test.cpp
  DEPS nq_uidriver nq_iupcore nq_luahost nq_luaencbuf nq_luna nq_inputmanager nq_encode nq_nqglheadless nq_kernel)

# Pictures drawn on the headless render driver with the generated fonts and
# the sample skin, compared with their references: a dialog holding the rich
# elements (tests/iup/data/richpicture.png) and the sample dialog
# (tests/nq/nqiface/data/sampledialog.png). The client's immediate drawing
# is compiled in so the joystick calibrator draws as it does in the game.
find_package(Freetype REQUIRED)
nq_test(test_iup_picture
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/richpicture_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_picture_test.cpp
    ${PROJECT_SOURCE_DIR}/src/quorvath3/immediatedraw.cpp
  DEPS nq_uidriver nq_iupcore nq_luahost nq_luaencbuf nq_luna nq_encode nq_nqwnd nq_nqglheadless nq_kernel
  LIBS ${CMAKE_DL_LIBS} Freetype::Freetype)
if(TARGET test_iup_picture)
  target_include_directories(test_iup_picture PRIVATE ${PROJECT_SOURCE_DIR})
  add_dependencies(test_iup_picture nqglheadless sample_ui_data)
endif()
