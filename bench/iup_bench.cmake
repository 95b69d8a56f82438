# Uses the tests' stand-in driver until the in-game UI driver exists.
find_package(benchmark REQUIRED)
nq_program(bench_iup
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/iup_bench.cpp
    ${PROJECT_SOURCE_DIR}/tests/iup/fakedriver.cpp
  DEPS nq_iupcore nq_luahost nq_kernel
  LIBS benchmark::benchmark)
target_include_directories(bench_iup PRIVATE ${PROJECT_SOURCE_DIR}/tests/iup)
