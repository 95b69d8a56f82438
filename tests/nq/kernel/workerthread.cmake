nq_test(test_nq_worker SOURCES ${CMAKE_CURRENT_LIST_DIR}/workerthread_test.cpp DEPS nq_worker LABELS threaded)
