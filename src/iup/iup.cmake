# The user-interface element core: the hash table, the callback, name and key
# registries, elements and their tree, attributes and globals, and element
# classes. The core calls the in-game UI driver's hooks (qd*, declared in
# iupdriver.h), which the driver library provides.
nq_component(nq_iupcore SUBSYSTEM nq_iup
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/itable.cpp
  DEPS nq_kernel)
