# Opening a web address with the desktop's default handler.
nq_component(nq_browser SUBSYSTEM nq_client
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/browser.cpp)
