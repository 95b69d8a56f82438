# Loading tickers, screen fade, resource caches, the option models and the
# captcha picture.
nq_test(client_tickers_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/optionmodels_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/progresstickers_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/resourcecaches_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/screenfade_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/captchaimage_test.cpp
  DEPS nq_clientgame nq_nqglheadless)
