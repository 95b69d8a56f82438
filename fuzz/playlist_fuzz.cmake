# Music playlists on a running sound system, mixed by the target.
nq_fuzz(fuzz_playlist
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/playlist_fuzz.cpp
  DEPS nq_sound nq_supervisor nq_raylib nq_kernel
  LIBS stb ${CMAKE_DL_LIBS})
