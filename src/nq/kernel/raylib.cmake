nq_component(nq_raylib SUBSYSTEM nq_foundation
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/raylib.cpp
    ${CMAKE_CURRENT_LIST_DIR}/rlfile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/rltoken.cpp
    ${CMAKE_CURRENT_LIST_DIR}/raylibfuncs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/rlpack.cpp
    ${CMAKE_CURRENT_LIST_DIR}/rlextract.cpp
  DEPS nq_compress nq_cipher nq_kernel)
