# The SimVar table: its invariants, the conversion codes, "myOffsets.txt".
tavrix_add_wine_test(test_simvar_table SOURCES test_simvar_table.cpp LIBS tavrix_obj)
tavrix_add_wine_test(test_simvar_conversions SOURCES test_simvar_conversions.cpp LIBS tavrix_obj)
tavrix_add_wine_test(test_user_offsets SOURCES test_user_offsets.cpp LIBS tavrix_obj)
