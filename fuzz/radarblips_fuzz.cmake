# The radar's blip commands and the radar element's attributes, its blip-type
# table among them.
nq_fuzz(fuzz_radarblips
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/radarblips_fuzz.cpp
  DEPS nq_clientgame nq_nqglheadless)
