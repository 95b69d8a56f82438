nq_component(nq_oetree SUBSYSTEM nq_oe
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/readobb.cpp
    ${CMAKE_CURRENT_LIST_DIR}/obbtree.cpp
    ${CMAKE_CURRENT_LIST_DIR}/obbwrite.cpp
    ${CMAKE_CURRENT_LIST_DIR}/memreport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/jacobi.cpp
  DEPS nq_raylib nq_compress nq_cipher nq_kernel)
