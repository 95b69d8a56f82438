# The render-driver interface: the NQGL base (colour packing, handler
# registration, state table). Driver plug-ins compile nqgl.cpp in themselves.
nq_component(nq_nqgl SUBSYSTEM nq_render
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/nqgl.cpp)
