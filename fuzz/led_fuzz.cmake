# The LED resource reader: a file of element expressions, read through the
# resource layer.
nq_fuzz(fuzz_led
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_led.cpp
  DEPS nq_uidriver nq_iupcore nq_kernel)
