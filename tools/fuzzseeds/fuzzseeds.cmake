# Seed corpora of the fuzz targets: a library that the test links, and the
# program bin/fuzzseeds that writes them (the fuzz build runs it). The seeds
# of states and files are made by the system's own encoders and writers, so
# the library links the components that hold them.
set(NQ_FUZZSEEDS_DEPS
  nq_luaitem nq_luaworld nq_luaencbuf nq_backdropscript nq_luna nq_luahost
  gafwrite nq_clientversion nq_luacypher nq_shipitem nq_oeweapons nq_oeworld nq_oestdship nq_oestdobject nq_addonitem nq_addons nq_items nq_oeshipports nq_oestdhooks nq_objbase
  nq_objcommon nq_oemanager nq_oengine nq_oestep nq_oepair nq_oewalk nq_oecontact nq_oeobject nq_octree
  nq_oeoverlap nq_oegeom nq_oedefs nq_oetree nq_wgafnet nq_transport nq_socket nq_eventloop nq_worker
  nq_fxparticles nq_fxmaterial nq_fxlines nq_fxinfo nq_shaders nq_superrender nq_supervisor nq_meshes
  nq_nqglheadless nq_proxy nq_scene nq_nqgl nq_gimage nq_renderoctree nq_settings nq_envelope nq_clock nq_hash
  nq_encode nq_raylib nq_compress nq_cipher nq_math nq_kernel)
nq_component(fuzzseeds
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/fuzzseeds.cpp
    ${CMAKE_CURRENT_LIST_DIR}/storage_seeds.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stream_seeds.cpp
    ${CMAKE_CURRENT_LIST_DIR}/net_seeds.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sample_seeds.cpp
    ${CMAKE_CURRENT_LIST_DIR}/state_seeds.cpp
    ${CMAKE_CURRENT_LIST_DIR}/item_seeds.cpp
    ${CMAKE_CURRENT_LIST_DIR}/world_seeds.cpp
    ${CMAKE_CURRENT_LIST_DIR}/weapon_seeds.cpp
    ${CMAKE_CURRENT_LIST_DIR}/text_seeds.cpp
    ${CMAKE_CURRENT_LIST_DIR}/texture_seeds.cpp
    ${CMAKE_CURRENT_LIST_DIR}/format_seeds.cpp
    ${CMAKE_CURRENT_LIST_DIR}/font_seeds.cpp
    ${CMAKE_CURRENT_LIST_DIR}/widget_seeds.cpp
    ${CMAKE_CURRENT_LIST_DIR}/map_seeds.cpp
    ${CMAKE_CURRENT_LIST_DIR}/matrix_seeds.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sound_seeds.cpp
    ${CMAKE_CURRENT_LIST_DIR}/version_seeds.cpp
    ${CMAKE_CURRENT_LIST_DIR}/chat_seeds.cpp
    ${CMAKE_CURRENT_LIST_DIR}/hid_seeds.cpp
    ${CMAKE_CURRENT_LIST_DIR}/backdrop_seeds.cpp
    ${CMAKE_CURRENT_LIST_DIR}/client_seeds.cpp
    ${CMAKE_CURRENT_LIST_DIR}/iuplua_seeds.cpp
    ${CMAKE_CURRENT_LIST_DIR}/scriptapi_seeds.cpp
  DEPS ${NQ_FUZZSEEDS_DEPS}
  LIBS crypt lz4 stb png jpeg z vorbisenc vorbis ogg PkgConfig::LUA51 ${CMAKE_DL_LIBS})
# Users include "fuzzseeds/fuzzseeds.h".
target_include_directories(fuzzseeds PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_include_directories(fuzzseeds_lib PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
# The HID seeds start from the descriptors the HID tests are written with.
target_include_directories(fuzzseeds PRIVATE ${PROJECT_SOURCE_DIR}/tests)

nq_program(fuzzseeds_program SOURCES ${CMAKE_CURRENT_LIST_DIR}/main.cpp DEPS fuzzseeds)
set_target_properties(fuzzseeds_program PROPERTIES OUTPUT_NAME fuzzseeds)
