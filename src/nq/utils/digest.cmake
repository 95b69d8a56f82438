# SHA-1 and the SHA-2 family. On x86-64 the SHA-1 and SHA-256 block
# transforms also come in a form on the CPU's SHA instructions, compiled for
# them alone and chosen at run time; other processors build the stub.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(NQ_SHA_CPU_SOURCE ${CMAKE_CURRENT_LIST_DIR}/shacpu_x86.cpp)
else()
  set(NQ_SHA_CPU_SOURCE ${CMAKE_CURRENT_LIST_DIR}/shacpu_none.cpp)
endif()
nq_component(nq_digest SUBSYSTEM nq_foundation
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/sha1.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sha2.cpp
    ${CMAKE_CURRENT_LIST_DIR}/shacpu.cpp
    ${NQ_SHA_CPU_SOURCE})
