# Command buffers of the render-command proxy and their deferred-release
# ring.
nq_component(nq_commandbuffer SUBSYSTEM nq_render
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/commandbuffer.cpp
  DEPS nq_ringbuf nq_kernel)

# The render-command proxy: recording, cached driver state, double
# buffering and replay, the window-event queues, and the texture, buffer and
# effect proxies.
nq_component(nq_proxy SUBSYSTEM nq_render
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/nqgl_proxy.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nqgl_proxy_ops.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nqgl_proxy_draw.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nqgl_proxy_lights.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nqgl_proxy_objects.cpp
    ${CMAKE_CURRENT_LIST_DIR}/proxyevents.cpp
  DEPS nq_commandbuffer nq_meshes nq_gimage nq_scene nq_supervisor nq_nqgl nq_math nq_kernel)
