# The element libraries of the Lua binding: stubs, registration arrays and
# open functions are generated from the table iupbindings.tbl.
set(NQ_IUPBINDINGS_GEN ${PROJECT_BINARY_DIR}/generated/iupbindings_gen.cpp)
add_custom_command(
  OUTPUT ${NQ_IUPBINDINGS_GEN}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/generated
  COMMAND gen_iupbindings ${CMAKE_CURRENT_LIST_DIR}/iuplua5/iupbindings.tbl ${NQ_IUPBINDINGS_GEN}
  DEPENDS gen_iupbindings ${CMAKE_CURRENT_LIST_DIR}/iuplua5/iupbindings.tbl
  COMMENT "Generating the Lua binding's element stubs")

# The user-interface element core (the hash table, the callback, name and key
# registries, elements and their tree, attributes and globals, element
# classes) and its Lua binding runtime. The core calls the in-game UI
# driver's hooks (qd*, declared in iupdriver.h), which the driver provides.
nq_component(nq_iupcore SUBSYSTEM nq_iup
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/itable.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ifunc.cpp
    ${CMAKE_CURRENT_LIST_DIR}/inames.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ikey.cpp
    ${CMAKE_CURRENT_LIST_DIR}/icreate.cpp
    ${CMAKE_CURRENT_LIST_DIR}/itraverse.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ifocus.cpp
    ${CMAKE_CURRENT_LIST_DIR}/idlglist.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ienv.cpp
    ${CMAKE_CURRENT_LIST_DIR}/icpi.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ilexcontrols.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ilex.cpp
    ${CMAKE_CURRENT_LIST_DIR}/iparse.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ipredial.cpp
    ${CMAKE_CURRENT_LIST_DIR}/iuplua5/iuplua.cpp
    ${CMAKE_CURRENT_LIST_DIR}/iuplua5/iuplua_api.cpp
    ${CMAKE_CURRENT_LIST_DIR}/iuplua5/iupmatrixlua.cpp
    ${CMAKE_CURRENT_LIST_DIR}/iuplua5/iuptreelua.cpp
    ${CMAKE_CURRENT_LIST_DIR}/iuplua5/iupbindings.cpp
    ${CMAKE_CURRENT_LIST_DIR}/iuplua5/iuppredlua.cpp
    ${NQ_IUPBINDINGS_GEN}
    ${CMAKE_CURRENT_LIST_DIR}/iuplua5/iupscanf.cpp
  DEPS nq_luahost nq_kernel
  LIBS PkgConfig::LUA51)


# The in-game UI driver: registries, destruction, toolkit open and close,
# mapping elements onto the widget kit, layout, and fonts, colours and image
# textures, with the weak defaults of what it uses of the client (qdclient.*). The element core calls the driver and the driver calls the
# core, so each archive lists the other.
nq_component(nq_uidriver SUBSYSTEM nq_iupdriver
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/qd.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_map.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_menu.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_sbox.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_tabs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_cbox.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_tree.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_mapctrl.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_navmap.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_progressbar.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_joystick.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_modelview.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_matrix.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_layout.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_post.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_font.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_show.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_anim.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_setattr.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_getattr.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qdclient.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qdwidgets.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_events.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_dialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_controls.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qd_dnd.cpp
  DEPS nq_iupcore nq_nqwnd nq_supervisor nq_gimage nq_luahost nq_luna nq_fxinfo nq_kernel
  LIBS PkgConfig::LUA51)
target_link_libraries(nq_iupcore_lib PUBLIC nq_uidriver_lib)
