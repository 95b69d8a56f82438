nq_test(test_nq_sound SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_test.cpp
  DEPS nq_sound nq_supervisor
  LABELS threaded)
nq_test(test_nq_soundsystem SOURCES ${CMAKE_CURRENT_LIST_DIR}/soundsystem_test.cpp
  DEPS nq_sound nq_supervisor
  LIBS ${CMAKE_DL_LIBS}
  LABELS threaded)
add_dependencies(test_nq_soundsystem capturesound capturesound2)

# Ogg Vorbis fixtures: sine tones made by sox and encoded by oggenc.
find_program(NQ_SOX sox REQUIRED)
find_program(NQ_OGGENC oggenc REQUIRED)
set(NQ_SOUND_FIXTURES ${PROJECT_BINARY_DIR}/soundfixtures)
set(NQ_SOUND_FIXTURE_FILES)
foreach(spec "tone440s;2;0.5;440" "tone220m;1;0.25;220" "tone330l;2;3;330")
  list(GET spec 0 name)
  list(GET spec 1 channels)
  list(GET spec 2 seconds)
  list(GET spec 3 freq)
  add_custom_command(
    OUTPUT ${NQ_SOUND_FIXTURES}/${name}.ogg
    COMMAND ${CMAKE_COMMAND} -E make_directory ${NQ_SOUND_FIXTURES}
    COMMAND ${NQ_SOX} -n -r 44100 -c ${channels} -b 16 -e signed-integer ${NQ_SOUND_FIXTURES}/${name}.wav
            synth ${seconds} sine ${freq} vol 0.5
    COMMAND ${NQ_OGGENC} -Q -o ${NQ_SOUND_FIXTURES}/${name}.ogg ${NQ_SOUND_FIXTURES}/${name}.wav
    COMMENT "Making the sound fixture ${name}.ogg")
  list(APPEND NQ_SOUND_FIXTURE_FILES ${NQ_SOUND_FIXTURES}/${name}.ogg)
endforeach()
add_custom_target(sound_fixtures DEPENDS ${NQ_SOUND_FIXTURE_FILES})

# Sample files, capture, voices, definitions, music, positional sounds and
# the sound list window.
nq_test(test_nq_soundparts
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/soundsample_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/soundvoices_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sounddefs_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sound3dobject_test.cpp
  DEPS nq_sound nq_supervisor
  LIBS ${CMAKE_DL_LIBS} stb)
add_dependencies(test_nq_soundparts capturesound sound_fixtures)
