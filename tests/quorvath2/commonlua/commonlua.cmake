nq_test(test_quorvath2_commonlua
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/luahost_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/luaload_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/luna_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/luavector_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/luaencbuf_test.cpp
  DEPS nq_luahost nq_luaencbuf nq_luna nq_raylib nq_encode nq_kernel)

# A C module that require loads from disk; it links no Lua library.
add_library(luatestmod MODULE ${CMAKE_CURRENT_LIST_DIR}/luatestmod.cpp)
target_compile_options(luatestmod PRIVATE ${NQ_WARNINGS})
target_include_directories(luatestmod PRIVATE ${LUA51_INCLUDE_DIRS})
set_target_properties(luatestmod PROPERTIES PREFIX "" SUFFIX ".so"
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/luamod)

if(TARGET test_quorvath2_commonlua)
  add_dependencies(test_quorvath2_commonlua luatestmod rlbtool)
  target_compile_definitions(test_quorvath2_commonlua PRIVATE
    RLBTOOL_PATH="$<TARGET_FILE:rlbtool>"
    LUATESTMOD_DIR="${CMAKE_CURRENT_BINARY_DIR}/luamod")
endif()

# The scripts' utility modules.
nq_test(test_quorvath2_luautil
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/luamath3d_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/luatimer_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/luanqmisc_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/luanqsys_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/luaprofiler_test.cpp
  DEPS nq_luautil nq_luahost nq_luna nq_eventloop nq_clock nq_raylib nq_kernel)

# The client's state opens them.
nq_test(test_quorvath2_luautilopening
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/luautilopening_test.cpp
  DEPS nq_clientgame nq_nqglheadless)
