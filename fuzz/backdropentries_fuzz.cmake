# The entries of a backdrop script's list, built as Lua values and read.
nq_fuzz(fuzz_backdropentries
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/backdropentries_fuzz.cpp
  DEPS nq_backdropscript nq_fxbackdrop nq_fxsky nq_fxparticles nq_fxmaterial nq_fxlines nq_fxinfo nq_shaders
       nq_superrender nq_supervisor nq_meshes nq_scene nq_nqgl nq_gimage nq_settings nq_envelope nq_luautil nq_luna
       nq_luahost nq_oegeom nq_eventloop nq_natcmp nq_raylib nq_compress nq_cipher nq_clock nq_math nq_hash nq_kernel
  LIBS stb png jpeg z ${CMAKE_DL_LIBS})
