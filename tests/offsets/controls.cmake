# The controls table, its flags, its export and the controls list file.
tavrix_add_wine_test(test_offsets_controls SOURCES test_controls_table.cpp test_controls_list_file.cpp
    LIBS tavrix_obj PROGRAMS TAVRIX7)
