// Readers and writers of the main settings file's options ([General] and the
// few keys kept in other sections).
#pragma once
#include <cstdint>

// Log keys of [General] into LogOptions and the log flags; only ever sets bits.
void ReadLogOptions();
// Start-up keys, upgrades, the general options, then SaveOptions and a summary.
void ReadStartupOptions();
// The main body of [General], [Traffic Limiter] and the GPS output switches.
void ReadGeneralOptions();
// Notification-group priorities of a section; 1 when any key was found.
int SetPriorityGroups(const char* section);

// DontLogThese and DontLogTheseIE of [General] with those of the current
// profile added behind them, then StopThese.
void ReadGeneralLists();
// A list of control numbers and ranges from [General]; returns the count.
int ReadControlRangeList(const char* key, int32_t* count, uint32_t* lower, uint32_t* upper);
// DontLogThese of a section into tables with room for capacity entries; the
// count goes into DontLogTheseList.
int ReadDontLogThese(const char* section, uint32_t* lower, uint32_t* upper, int capacity);
void ReadGeneralDontLogTheseIE();
// DontLogTheseIE of a section into a table of 64-byte names with room for
// capacity entries; the count goes into DontLogTheseIEList.
int ReadDontLogTheseIE(const char* section, char (*names)[64], int capacity);

// One [General] key straight into the settings file (null value: removed); the
// cached copy of the section is dropped, so no later store puts the old back.
void WriteGeneralNow(const char* key, const char* value);
void WriteGeneralNumberNow(const char* key, int value);

// Store every option; the [General] keys go in one section write.
void SaveOptions();
void WriteGeneralOptions();
void WriteLogOptions();

// The show/hide hot key's modifiers (MOD_*) in the settings' shift-code form.
uint32_t HotKeyShiftCode(uint32_t modifiers);
