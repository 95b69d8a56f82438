# Generator of the sample backdrop data: the star sprite, a star catalogue,
# the six faces of a sky box and the planet, ring and nebula textures.
nq_program(skysample SOURCES ${CMAKE_CURRENT_LIST_DIR}/skysample.cpp LIBS jpeg)
