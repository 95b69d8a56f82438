nq_fuzz(fuzz_settings
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_fuzz.cpp
  DEPS nq_settings nq_raylib nq_kernel)
