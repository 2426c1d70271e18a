# The user aircraft's data reception and the SimVar and exception log lines.
tavrix_add_wine_test(test_user_aircraft SOURCES test_user_aircraft.cpp LIBS tavrix_obj)
# The data requests and the data that comes back, against the simulator stand-in.
tavrix_add_wine_test(test_user_aircraft_requests SOURCES test_user_aircraft_requests.cpp
    LIBS tavrix_obj standin_control PROGRAMS SimStandin)
