# The element toolkit driven through its Lua binding: a byte program of
# element, attribute, callback and event steps (fuzz/iuplua_program.h). The
# element scripts are read from the source tree's sample data. Run it with
# -max_len=4096 (about kMaxSteps steps) and -len_control=0: its seeds are
# short, and the programs the fuzzer grows from them need the room at once
# (see fuzz/CMakeLists.txt for the whole run line).
nq_fuzz(fuzz_iuplua
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/iuplua_fuzz.cpp
  DEPS nq_uidriver nq_iupcore nq_luahost nq_luaencbuf nq_luna nq_encode nq_nqglheadless nq_kernel)
if(TARGET fuzz_iuplua)
  target_compile_definitions(fuzz_iuplua PRIVATE NQ_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()

# The inputs the fuzzer found faults with (fuzz/regressions/iuplua, each
# named in README.md there), replayed once each: ctest --test-dir
# build-fuzz/fuzz -R fuzz_iuplua_regressions. A replay passes when none
# crashes, hangs past the time-out or ends a loop as a finding.
if(TARGET fuzz_iuplua)
  file(GLOB _nq_iuplua_regressions CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/fuzz/regressions/iuplua/*)
  list(FILTER _nq_iuplua_regressions EXCLUDE REGEX "README\\.md$")
  if(_nq_iuplua_regressions)
    enable_testing()
    add_test(NAME fuzz_iuplua_regressions
             COMMAND fuzz_iuplua -timeout=20 -runs=1 ${_nq_iuplua_regressions})
  endif()
endif()
