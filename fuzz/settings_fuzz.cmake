# The settings accessor is compiled into the target itself so that libFuzzer's
# coverage instrumentation sees it.
nq_program(fuzz_settings
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/settings_fuzz.cpp
    ${NQ_SOURCE_ROOT}/nq/kernel/inifile.cpp
  DEPS nq_raylib nq_kernel)
target_include_directories(fuzz_settings PRIVATE ${NQ_SOURCE_ROOT})
target_compile_options(fuzz_settings PRIVATE -fsanitize=fuzzer,address)
target_link_options(fuzz_settings PRIVATE -fsanitize=fuzzer,address)
