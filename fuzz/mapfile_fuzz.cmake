# Map files of the navigation map through the sandboxed map reader and the
# star-map widget.
nq_fuzz(fuzz_mapfile
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_mapfile.cpp
  DEPS nq_uidriver nq_iupcore nq_kernel)
