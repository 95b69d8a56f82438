# The client's object classes: the class registry makes the real classes.
nq_test(client_objectclasses_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/clientclasses_test.cpp
  DEPS nq_clientgame)
