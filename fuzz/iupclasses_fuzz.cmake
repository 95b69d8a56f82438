# The attributes of the tabs, split box, progress bar, joystick calibrator,
# model view and navigation map, with animation and drag and drop over them.
nq_fuzz(fuzz_iupclasses
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/iupclasses_fuzz.cpp
  DEPS nq_uidriver nq_iupcore nq_luahost nq_luaencbuf nq_luna nq_encode nq_nqglheadless nq_kernel)
