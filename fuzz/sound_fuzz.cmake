# The sound file readers: WAV, raw, Ogg Vorbis (through libvorbisfile's
# callbacks on the archive layer) and the sound definitions file. Their
# seeds are the sample sounds and sound table, copied into their corpora.
foreach(kind wav raw ogg table)
  string(TOUPPER ${kind} upper)
  nq_fuzz(fuzz_sound${kind}
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_fuzz.cpp
    DEPS nq_sound nq_supervisor nq_raylib nq_kernel)
  target_compile_definitions(fuzz_sound${kind} PRIVATE FUZZ_SOUND_${upper})
endforeach()
set(NQ_SOUND_CORPUS ${CMAKE_CURRENT_BINARY_DIR}/corpus)
add_custom_target(fuzz_sound_corpora
  COMMAND ${CMAKE_COMMAND} -E make_directory ${NQ_SOUND_CORPUS}/fuzz_soundwav ${NQ_SOUND_CORPUS}/fuzz_soundraw
          ${NQ_SOUND_CORPUS}/fuzz_soundogg ${NQ_SOUND_CORPUS}/fuzz_soundtable
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_BINARY_DIR}/data-sounds/sound/beep.wav
          ${PROJECT_BINARY_DIR}/data-sounds/sound/engine.wav ${NQ_SOUND_CORPUS}/fuzz_soundwav
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_BINARY_DIR}/data-sounds/sound/beep.wav ${NQ_SOUND_CORPUS}/fuzz_soundraw
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_BINARY_DIR}/data-sounds/music/menu.ogg
          ${PROJECT_BINARY_DIR}/data-sounds/music/track1.ogg ${NQ_SOUND_CORPUS}/fuzz_soundogg
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/data/sample/dat/sndtable.dat
          ${NQ_SOUND_CORPUS}/fuzz_soundtable
  DEPENDS sample_data
  COMMENT "Copying the sample sounds into the sound fuzz corpora")
foreach(kind wav raw ogg table)
  add_dependencies(fuzz_sound${kind} fuzz_sound_corpora)
endforeach()
