# The headless render driver's program files, through the driver object of
# the driver's static library.
nq_fuzz(fuzz_headlessprogram
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/headlessprogram_fuzz.cpp
  DEPS nq_nqglheadless nq_nqgl nq_math nq_hash)
