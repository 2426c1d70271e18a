# The frame, 6 Hz and one-second events, against SimStandin.exe for what they send.
tavrix_add_wine_test(test_frames SOURCES test_frames.cpp LIBS tavrix_obj standin_control PROGRAMS SimStandin)
