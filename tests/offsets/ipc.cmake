# The offsets' read and write path and the IPC server.
tavrix_add_wine_test(test_ipc_path SOURCES test_ipc_path.cpp LIBS tavrix_obj)
tavrix_add_wine_test(test_ipc_e2e SOURCES test_ipc_e2e.cpp LIBS tavrix_ipc_client PROGRAMS TAVRIX7 EXCLUSIVE)
tavrix_add_wine_test(test_ipc_delayed SOURCES test_ipc_delayed.cpp LIBS tavrix_obj tavrix_ipc_client
    PROGRAMS ipc_client EXCLUSIVE)
# The simulator link end to end: the stand-in, TAVRIX7 and a client.
tavrix_add_wine_test(test_sim_link SOURCES test_sim_link.cpp LIBS tavrix_ipc_client standin_control
    PROGRAMS TAVRIX7 SimStandin EXCLUSIVE)
tavrix_add_wine_test(test_sim_dispatch SOURCES test_sim_dispatch.cpp LIBS tavrix_obj)
