# Loading tickers, screen fade, resource caches and the option models.
nq_test(client_tickers_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/optionmodels_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/progresstickers_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/resourcecaches_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/screenfade_test.cpp
  DEPS nq_clientgame nq_nqglheadless)
