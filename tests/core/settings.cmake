# Settings readers and writers, named threads and tracked memory.
tavrix_add_wine_test(test_settings_units SOURCES test_settings_units.cpp LIBS tavrix_obj)
# The first allocation failure is permanent, so the allocator has a program of its own.
tavrix_add_wine_test(test_settings_memory SOURCES test_settings_memory.cpp LIBS tavrix_obj)
tavrix_add_wine_test(test_settings_roundtrip SOURCES test_settings_roundtrip.cpp LIBS tavrix_ipc_client
    PROGRAMS TAVRIX7 EXCLUSIVE)

# Add-on DLLs find the allocator by name in TAVRIX7.exe's export table.
find_program(TAVRIX_OBJDUMP NAMES x86_64-w64-mingw32-objdump)
if(TAVRIX_OBJDUMP)
  add_test(NAME settings_exports_allocator
      COMMAND sh -c "'${TAVRIX_OBJDUMP}' -p '$<TARGET_FILE:TAVRIX7>' | grep -E '\\] +MyAllocMem$' && '${TAVRIX_OBJDUMP}' -p '$<TARGET_FILE:TAVRIX7>' | grep -E '\\] +MyFree$'")
endif()
