# Flight control and the turret seat over a real ship in an object engine.
nq_test(client_flightcontrol_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/flightcontrol_test.cpp
  DEPS nq_clientgame)

# A made-up game pad flies the ship through the input manager and the
# client's object step.
nq_test(client_gamepadflight_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/gamepadflight_test.cpp
  DEPS nq_clientgame)
