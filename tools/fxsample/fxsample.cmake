# Generator of the sample effect textures (data/sample/fx).
nq_program(fxsample SOURCES ${CMAKE_CURRENT_LIST_DIR}/fxsample.cpp)
