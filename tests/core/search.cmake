# The simulator search against the stand-in's "AceApp" window.
tavrix_add_wine_test(test_sim_search SOURCES test_sim_search.cpp LIBS tavrix_obj standin_control
    PROGRAMS TAVRIX7 SimStandin EXCLUSIVE)
