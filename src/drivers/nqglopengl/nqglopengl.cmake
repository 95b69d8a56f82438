# The OpenGL render driver, a plug-in outside the system in the build's
# drivers directory: OpenGL through Mesa's EGL, SDL2 for the window. It
# shares the headless driver's state keeping (compiled in, as the headless
# plug-in does) and links no engine component. SDL2 is compiled against but
# not linked: the driver loads it when a driver object is made
# (sdlfunctions.h), so a client's scan of the drivers directory does not
# load it; "-z defs" keeps a direct SDL call from slipping in unresolved.
find_package(OpenGL COMPONENTS OpenGL EGL)
find_package(PkgConfig)
if(PkgConfig_FOUND)
  pkg_check_modules(SDL2 IMPORTED_TARGET GLOBAL sdl2)
endif()
if(NOT OpenGL_OpenGL_FOUND OR NOT OpenGL_EGL_FOUND OR NOT SDL2_FOUND)
  message(STATUS "OpenGL driver left out: OpenGL, EGL or SDL2 development files missing")
else()
nq_plugin(nqglopengl
  SOURCES
    ${NQGLHEADLESS_SOURCES}
    ${CMAKE_CURRENT_LIST_DIR}/glbuiltin.cpp
    ${CMAKE_CURRENT_LIST_DIR}/glcontext.cpp
    ${CMAKE_CURRENT_LIST_DIR}/glevents.cpp
    ${CMAKE_CURRENT_LIST_DIR}/glprogram.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gltexture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/opengldriver.cpp
    ${CMAKE_CURRENT_LIST_DIR}/openglplugin.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sdlfunctions.cpp
    ${NQ_SOURCE_ROOT}/nq/supervisor/nqgl.cpp
    ${NQ_SOURCE_ROOT}/nq/display/ddsblocks.cpp
    ${NQ_SOURCE_ROOT}/nq/utils/matrix4.cpp
    ${NQ_SOURCE_ROOT}/nq/utils/quaternion.cpp
    ${NQ_SOURCE_ROOT}/nq/utils/hash.cpp
    ${NQ_SOURCE_ROOT}/platform/display/displaysize.cpp
  LIBS OpenGL::OpenGL OpenGL::EGL ${CMAKE_DL_LIBS})
target_compile_definitions(nqglopengl PRIVATE GL_GLEXT_PROTOTYPES NQGLHEADLESS_HIDE_HOOKS)
target_include_directories(nqglopengl PRIVATE ${SDL2_INCLUDE_DIRS})
target_compile_options(nqglopengl PRIVATE ${SDL2_CFLAGS_OTHER})
target_link_options(nqglopengl PRIVATE LINKER:-z,defs)
endif()
