# Build helpers.
#
# A subsystem is assembled from components. Each component is an OBJECT
# library (compiled once) plus a small static archive `<name>_lib` of the same
# objects that tests and tools link, so a test pulls in only the components it
# needs. At the end the objects of all components of a subsystem form that
# subsystem's static library (nq_foundation, nq_network, ...).
#
# Component, test and tool declarations live in `*.cmake` files beside the
# sources; each directory's CMakeLists.txt includes them all.

set(NQ_WARNINGS -Wall -Wextra)
set(NQ_SOURCE_ROOT ${PROJECT_SOURCE_DIR}/src)

if(NQ_SANITIZE)
  # g++'s "undefined" leaves out float-to-int overflow; it is added by name.
  # -O1 -g1: the checked build runs at about twice the speed of -O0 and
  # compiles no slower; reports need line tables only.
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined,float-cast-overflow -O1 -g1)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()
if(NQ_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(NQ_FUZZ)
  # Every component is instrumented for coverage; nq_fuzz targets add the
  # fuzzer's own main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

find_package(Threads REQUIRED)

# nq_component(NAME SUBSYSTEM <lib> SOURCES ... [DEPS components...] [LIBS external...])
function(nq_component name)
  cmake_parse_arguments(C "" "SUBSYSTEM" "SOURCES;DEPS;LIBS" ${ARGN})
  add_library(${name} OBJECT ${C_SOURCES})
  target_include_directories(${name} PUBLIC ${NQ_SOURCE_ROOT})
  target_compile_options(${name} PRIVATE ${NQ_WARNINGS})
  set(wrapped_deps)
  foreach(d IN LISTS C_DEPS)
    list(APPEND wrapped_deps ${d}_lib)
  endforeach()
  target_link_libraries(${name} PUBLIC ${C_LIBS} Threads::Threads)
  add_library(${name}_lib STATIC $<TARGET_OBJECTS:${name}>)
  target_include_directories(${name}_lib PUBLIC ${NQ_SOURCE_ROOT})
  target_link_libraries(${name}_lib PUBLIC ${wrapped_deps} ${C_LIBS} Threads::Threads)
  if(C_SUBSYSTEM)
    set_property(GLOBAL APPEND PROPERTY NQ_SUBSYSTEMS ${C_SUBSYSTEM})
    set_property(GLOBAL APPEND PROPERTY NQ_SUBSYSTEM_${C_SUBSYSTEM} ${name})
  endif()
endfunction()

# Every test unit includes the test framework, whose headers cost most of a
# unit's compile time; all tests reuse one precompiled header of them. The
# PCH target carries the same options and definitions as the tests, which
# reuse requires.
# Options of every test unit and of their precompiled header:
#   -O0   test units are mostly expanded assertion macros: optimising them
#         costs about a third of the build and buys nothing, as the code
#         under test lives in the components, compiled as configured.
#   -g1   line tables only: test units are large and full debug information
#         costs about a third of their compile time; backtraces keep lines.
#   -Wno-...  g++ 12 reports std::string copies inlined from a precompiled
#         header as out-of-bounds or overflowing memcpy: false positives
#         inside libstdc++ that it silences when the header is parsed normally.
set(NQ_TEST_OPTIONS -O0 -g1 -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread -Wno-restrict)
function(nq_test_precompiled_headers name)
  if(NOT TARGET nq_test_pch)
    find_package(GTest REQUIRED)
    file(WRITE ${PROJECT_BINARY_DIR}/nq_test_pch.cpp "// precompiled test framework headers\n")
    add_library(nq_test_pch OBJECT ${PROJECT_BINARY_DIR}/nq_test_pch.cpp)
    target_compile_options(nq_test_pch PRIVATE ${NQ_WARNINGS} ${NQ_TEST_OPTIONS})
    target_link_libraries(nq_test_pch PRIVATE GTest::gtest GTest::gmock)
    target_compile_definitions(nq_test_pch PRIVATE
      NQ_SOURCE_DIR="${PROJECT_SOURCE_DIR}" NQ_BINARY_DIR="${PROJECT_BINARY_DIR}")
    target_precompile_headers(nq_test_pch PRIVATE
      <gtest/gtest.h> <gmock/gmock.h> <string> <vector> <memory> <cstring> <cstdint>)
  endif()
  target_precompile_headers(${name} REUSE_FROM nq_test_pch)
  target_compile_options(${name} PRIVATE ${NQ_TEST_OPTIONS})
endfunction()

# nq_test(NAME SOURCES ... DEPS components... [LIBS external...] [LABELS labels...])
# LABELS become CTest labels of every test of the program (`ctest -L`), and
# the target `<label>_tests` builds the programs of a label (with what they
# depend on) and nothing else. "threaded": the test runs code on more than
# one thread; CI runs these under ThreadSanitizer.
function(nq_test name)
  if(NOT NQ_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;DEPS;LIBS;LABELS" ${ARGN})
  find_package(GTest REQUIRED)
  add_executable(${name} ${T_SOURCES})
  target_compile_options(${name} PRIVATE ${NQ_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${NQ_SOURCE_ROOT})
  set(libs)
  foreach(d IN LISTS T_DEPS)
    list(APPEND libs ${d}_lib)
  endforeach()
  target_link_libraries(${name} PRIVATE ${libs} ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  include(GoogleTest)
  target_compile_definitions(${name} PRIVATE
    NQ_SOURCE_DIR="${PROJECT_SOURCE_DIR}" NQ_BINARY_DIR="${PROJECT_BINARY_DIR}")
  nq_test_precompiled_headers(${name})
  set(label_properties)
  if(T_LABELS)
    set(label_properties PROPERTIES LABELS "${T_LABELS}")
    foreach(label IN LISTS T_LABELS)
      set_property(GLOBAL APPEND PROPERTY NQ_LABEL_${label} ${name})
      set_property(GLOBAL APPEND PROPERTY NQ_LABELS ${label})
    endforeach()
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} ${label_properties})
endfunction()

# One target per test label, `<label>_tests`, that builds the label's test
# programs and what they depend on; called once all tests are declared.
function(nq_finish_labels)
  get_property(labels GLOBAL PROPERTY NQ_LABELS)
  if(labels)
    list(REMOVE_DUPLICATES labels)
  endif()
  foreach(label IN LISTS labels)
    get_property(programs GLOBAL PROPERTY NQ_LABEL_${label})
    add_custom_target(${label}_tests)
    add_dependencies(${label}_tests ${programs})
  endforeach()
endfunction()

# nq_program(NAME SOURCES ... DEPS components... [LIBS external...])
function(nq_program name)
  cmake_parse_arguments(P "" "" "SOURCES;DEPS;LIBS" ${ARGN})
  add_executable(${name} ${P_SOURCES})
  target_compile_options(${name} PRIVATE ${NQ_WARNINGS})
  set(libs)
  foreach(d IN LISTS P_DEPS)
    list(APPEND libs ${d}_lib)
  endforeach()
  target_link_libraries(${name} PRIVATE ${libs} ${P_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
endfunction()

# Includes every *.cmake declaration file of the calling directory, in name order.
macro(nq_include_declarations)
  file(GLOB_RECURSE _nq_decls CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cmake)
  list(SORT _nq_decls)
  foreach(_nq_decl IN LISTS _nq_decls)
    include(${_nq_decl})
  endforeach()
endmacro()

function(nq_finish_subsystems)
  get_property(subsystems GLOBAL PROPERTY NQ_SUBSYSTEMS)
  if(subsystems)
    list(REMOVE_DUPLICATES subsystems)
  endif()
  foreach(s IN LISTS subsystems)
    get_property(components GLOBAL PROPERTY NQ_SUBSYSTEM_${s})
    set(objects)
    foreach(c IN LISTS components)
      list(APPEND objects $<TARGET_OBJECTS:${c}>)
    endforeach()
    add_library(${s} STATIC ${objects})
    target_include_directories(${s} PUBLIC ${NQ_SOURCE_ROOT})
    foreach(c IN LISTS components)
      target_link_libraries(${s} PUBLIC $<TARGET_PROPERTY:${c},INTERFACE_LINK_LIBRARIES>)
    endforeach()
  endforeach()
endfunction()

# nq_fuzz(NAME SOURCES ... DEPS components... [LIBS external...]): a libFuzzer
# target (configure with clang and -DNQ_FUZZ=ON).
function(nq_fuzz name)
  nq_program(${name} ${ARGN})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()

# nq_plugin(NAME SOURCES ... [LIBS external...]): a driver plug-in, a shared
# object named NAME plus the platform's plug-in suffix, written to
# <build>/drivers where the engine's loader finds it. Plug-ins reach the
# engine only through the records and services they are handed, so they link
# no engine components.
function(nq_plugin name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${P_SOURCES})
  target_compile_options(${name} PRIVATE ${NQ_WARNINGS} -fvisibility=hidden)
  target_include_directories(${name} PRIVATE ${NQ_SOURCE_ROOT})
  target_link_libraries(${name} PRIVATE ${P_LIBS} Threads::Threads)
  set_target_properties(${name} PROPERTIES
    PREFIX "" SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/drivers)
endfunction()
