# Images: the GImage record, loading by extension, colour conversions, and
# the TGA, JPEG and PNG readers with the PNG writer. gimageseams.cpp stands
# in for the texture-description and compressed-texture readers.
nq_component(nq_gimage SUBSYSTEM nq_enginecore
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/gimage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gimageconvert.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gimagetga.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gimagejpeg.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gimagepng.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gimageseams.cpp
  DEPS nq_raylib nq_kernel
  LIBS png jpeg)
