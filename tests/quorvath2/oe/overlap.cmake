set(NQ_OEOVERLAP_TEST_DEPS nq_oeoverlap nq_oegeom nq_oetree nq_math nq_hash nq_raylib nq_compress
    nq_cipher nq_kernel)
nq_test(test_nq_oeoverlap
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/overlap_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/boxtests_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/obbdistance_test.cpp
  DEPS ${NQ_OEOVERLAP_TEST_DEPS})
