# fontgen: the bitmap fonts (from Debian's TrueType faces, through FreeType)
# and the widget images of the sample data.
find_package(Freetype REQUIRED)
nq_program(fontgen
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/fontgen.cpp
    ${CMAKE_CURRENT_LIST_DIR}/widgetimages.cpp
  DEPS nq_gimage
  LIBS Freetype::Freetype)
target_include_directories(fontgen PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../..)
