# The offsets' read and write path and the IPC server.
tavrix_add_wine_test(test_ipc_path SOURCES test_ipc_path.cpp LIBS tavrix_obj)
tavrix_add_wine_test(test_ipc_e2e SOURCES test_ipc_e2e.cpp LIBS tavrix_ipc_client PROGRAMS TAVRIX7 EXCLUSIVE)
tavrix_add_wine_test(test_ipc_delayed SOURCES test_ipc_delayed.cpp LIBS tavrix_obj tavrix_ipc_client
    PROGRAMS ipc_client EXCLUSIVE)
