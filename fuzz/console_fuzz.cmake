# The console is compiled into the target itself so that libFuzzer's coverage
# instrumentation sees it.
nq_program(fuzz_console
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/console_fuzz.cpp
    ${NQ_SOURCE_ROOT}/nq/kernel/console.cpp
    ${NQ_SOURCE_ROOT}/nq/kernel/consolevar.cpp
  DEPS nq_raylib nq_kernel)
target_include_directories(fuzz_console PRIVATE ${NQ_SOURCE_ROOT})
target_compile_options(fuzz_console PRIVATE -fsanitize=fuzzer,address)
target_link_options(fuzz_console PRIVATE -fsanitize=fuzzer,address)
