# The widget kit: command targets with the focus and capture holders, the
# widget base, the window manager and the dialog container, bitmap fonts,
# text drawing and quad batches, nine-slice images and framed windows,
# 2D lines, the mouse cursor, the tab control and the widget classes, with the
# stand-ins for the input subsystem and the client game layer.
nq_component(nq_nqwnd SUBSYSTEM nq_nqiface
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/cmdtarget.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nqwnd.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nqwndmanager.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gdialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nqifaceclient.cpp
    ${CMAKE_CURRENT_LIST_DIR}/afont.cpp
    ${CMAKE_CURRENT_LIST_DIR}/quadbatch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ctextdraw.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nqsegmentedicon.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nq2dline.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gmouse.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nqbutton.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nqtabcontrol.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nq3dview.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nqsingleobjectview.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nqchoice.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nqcombo.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nqedit.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nqicon.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nqscrollbar.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nqlistbox.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nqtextlist.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nqprogressbar.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nqtree.cpp
  DEPS nq_scene nq_supervisor nq_sound nq_gimage nq_kernel)
