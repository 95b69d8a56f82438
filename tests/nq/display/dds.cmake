# Compressed textures and texture descriptions: BC1 to BC5 checked against
# libsquish (the independent encoder and decoder of the fixtures), BC6H and
# BC7 against a second decoder written in the test from the format's
# definition, the containers laid out byte by byte, descriptions over
# TGA, PNG, JPEG and DDS sources made here.
nq_test(test_nq_dds
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ddsblocks_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bptc_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ddsfile_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gtx_test.cpp
  DEPS nq_gimage nq_raylib nq_compress nq_cipher nq_kernel
  LIBS squish stb png jpeg z)
