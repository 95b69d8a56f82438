# The render octree of lights and mesh objects. It reads its entries' owners
# (scene objects), which in turn embed its entries.
nq_component(nq_renderoctree SUBSYSTEM nq_render
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/renderoctree.cpp
  DEPS nq_scene nq_oeoverlap nq_kernel)
