# The headless render driver, a stand-in outside the system: a plug-in in the
# build's drivers directory, and the same driver as a static library for
# tests that want the driver object without loading it. The plug-in links no
# engine component; it compiles in the interface base and the foundation's
# matrix and hash code it shares with the engine.
set(NQGLHEADLESS_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/headlesscanvas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/headlessgl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/headlessobjects.cpp
  ${CMAKE_CURRENT_LIST_DIR}/headlessplugin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/headlessprogram.cpp
  ${CMAKE_CURRENT_LIST_DIR}/headlessraster.cpp
  ${CMAKE_CURRENT_LIST_DIR}/headlesssurface.cpp)

nq_plugin(nqglheadless
  SOURCES
    ${NQGLHEADLESS_SOURCES}
    ${CMAKE_CURRENT_LIST_DIR}/headlessentry.cpp
    ${NQ_SOURCE_ROOT}/nq/supervisor/nqgl.cpp
    ${NQ_SOURCE_ROOT}/nq/utils/matrix4.cpp
    ${NQ_SOURCE_ROOT}/nq/utils/quaternion.cpp
    ${NQ_SOURCE_ROOT}/nq/utils/hash.cpp)

nq_component(nq_nqglheadless
  SOURCES ${NQGLHEADLESS_SOURCES}
  DEPS nq_nqgl nq_math nq_hash)
