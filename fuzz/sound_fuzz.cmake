# The sound file readers, one target each over the same source: WAV, raw
# samples, Ogg Vorbis (through libvorbisfile's callbacks on the archive
# layer) and the sound definitions file. Their seeds come from bin/fuzzseeds
# like every target's.
nq_fuzz(fuzz_soundwav SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_fuzz.cpp DEPS nq_sound nq_supervisor nq_raylib nq_kernel)
nq_fuzz(fuzz_soundraw SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_fuzz.cpp DEPS nq_sound nq_supervisor nq_raylib nq_kernel)
nq_fuzz(fuzz_soundogg SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_fuzz.cpp DEPS nq_sound nq_supervisor nq_raylib nq_kernel)
nq_fuzz(fuzz_soundtable SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_fuzz.cpp DEPS nq_sound nq_supervisor nq_raylib
        nq_kernel)
target_compile_definitions(fuzz_soundwav PRIVATE FUZZ_SOUND_WAV)
target_compile_definitions(fuzz_soundraw PRIVATE FUZZ_SOUND_RAW)
target_compile_definitions(fuzz_soundogg PRIVATE FUZZ_SOUND_OGG)
target_compile_definitions(fuzz_soundtable PRIVATE FUZZ_SOUND_TABLE)
