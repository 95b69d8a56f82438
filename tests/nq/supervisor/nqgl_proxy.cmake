# The render-command proxy, its command buffers and event queues, against
# the headless render driver linked in.
nq_test(test_nq_commandbuffer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/commandbuffer_test.cpp
  DEPS nq_commandbuffer)

nq_test(test_nq_proxy
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/nqgl_proxy_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nqgl_proxy_trace_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nqgl_proxy_thread_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nqgl_proxy_switch_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/proxyevents_test.cpp
  DEPS nq_proxy nq_meshes nq_gimage nq_nqglheadless nq_supervisor nq_scene nq_nqgl nq_hash
  LIBS ${CMAKE_DL_LIBS}
  LABELS threaded)
add_dependencies(test_nq_proxy nqglheadless)
