# Image tests: fixtures are written here with libpng and libjpeg (TGA by
# hand) and checked against stb_image as the independent decoder.
nq_test(test_nq_gimage
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/gimage_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gimagetga_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gimagepng_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gimagejpeg_test.cpp
  DEPS nq_gimage nq_raylib nq_compress nq_cipher nq_kernel
  LIBS stb png jpeg z)
