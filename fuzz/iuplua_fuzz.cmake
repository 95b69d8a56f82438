# The element toolkit driven through its Lua binding: a byte program of
# element, attribute, callback and event steps (fuzz/iuplua_program.h). The
# element scripts are read from the source tree's sample data. Run it with
# -max_len=4096 (about kMaxSteps steps): its seeds are short, and the
# programs the fuzzer grows from them need the room.
nq_fuzz(fuzz_iuplua
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/iuplua_fuzz.cpp
  DEPS nq_uidriver nq_iupcore nq_luahost nq_luaencbuf nq_luna nq_encode nq_nqglheadless nq_kernel)
if(TARGET fuzz_iuplua)
  target_compile_definitions(fuzz_iuplua PRIVATE NQ_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
