# Definition support of the object engine: collision and interaction filters,
# the object-class tables, parameter tables and definition loaders.
nq_component(nq_oedefs SUBSYSTEM nq_oe
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/categories.cpp
    ${CMAKE_CURRENT_LIST_DIR}/paramtable.cpp
  DEPS nq_oetree nq_kernel)
