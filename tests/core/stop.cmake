# The stop sequence: its thread ending and lock handling in-process, and Exit
# of the program end to end.
tavrix_add_wine_test(test_stop SOURCES test_stop.cpp LIBS tavrix_obj)
tavrix_add_wine_test(test_stop_exit SOURCES test_stop_exit.cpp LIBS tavrix_obj PROGRAMS TAVRIX7 EXCLUSIVE)
