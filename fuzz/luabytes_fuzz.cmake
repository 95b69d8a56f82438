# The scripts' decoders of outside bytes: base64, cypher and zlib.
nq_fuzz(fuzz_luabytes
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/luabytes_fuzz.cpp
  DEPS nq_luacypher nq_luahost nq_cipher nq_digest nq_raylib nq_kernel
  LIBS z crypt)
