# The headless driver's 2D rasteriser and recorded pictures, linked as the
# driver's static library.
nq_test(test_nqglheadless_raster
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/headlessraster_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/headlesscanvas_test.cpp
  DEPS nq_nqglheadless)
