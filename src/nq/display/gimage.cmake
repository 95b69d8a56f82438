# Images: the GImage record, loading by extension, colour conversions, the
# TGA, JPEG and PNG readers with the PNG writer, texture descriptions (gtx*),
# the compressed-texture containers and block decoders (dds*, bptc).
nq_component(nq_gimage SUBSYSTEM nq_enginecore
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/gimage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gimageconvert.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gimagetga.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gimagejpeg.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gimagepng.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gtx.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gtxfixed.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ddsfile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ddsdecode.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ddsblocks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bptc.cpp
  DEPS nq_raylib nq_kernel
  LIBS png jpeg stb)
