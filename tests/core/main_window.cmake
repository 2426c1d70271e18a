# The main window, its tray icon, hot key and splash.
tavrix_add_wine_test(test_main_window SOURCES test_main_window.cpp LIBS tavrix_obj PROGRAMS TAVRIX7 EXCLUSIVE)
