nq_test(test_nq_raylib
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/raylib_archive_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/raylib_reader_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/raylib_inplace_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/raylib_token_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/raylib_damage_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/raylib_pack_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/raylib_view_test.cpp
  DEPS nq_raylib nq_compress nq_cipher nq_kernel
  LABELS threaded)
# The tool's own test runs the program.
if(TARGET test_nq_raylib AND TARGET rlbtool)
  add_dependencies(test_nq_raylib rlbtool)
  target_compile_definitions(test_nq_raylib PRIVATE RLBTOOL_PATH="$<TARGET_FILE:rlbtool>")
endif()
