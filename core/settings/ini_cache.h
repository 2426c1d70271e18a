// The shared settings section cache: one section of one INI file held in memory.
// Every access goes through IniCacheLock, which is only ever taken by spinning on
// a try-enter. Writers edit keys with WriteIniKey and then store the section with
// one WriteIniKey call whose key is null.
#pragma once
#include <windows.h>
#include <cstdint>

constexpr int IniCacheSize = 128000;

extern CRITICAL_SECTION IniCacheLock;

void InitIniCacheLock();
void DeleteIniCacheLock();
void EnterIniCacheLock();   // spins on TryEnterCriticalSection
void LeaveIniCacheLock();

// Loads a section into the cache unless it is the one already there.
// Caller holds IniCacheLock. Returns the section's size less its final NUL.
int32_t LoadIniSection(const char* section, const char* file);

// Reads one key; a missing key and an empty value both give 0 and "".
int32_t ReadIniKey(const char* section, const char* key, const char* defaultUnused,
                   char* dest, uint32_t destSize, const char* file);

// With a key: edits the cached section only (a null or empty value removes the key),
// returns 1, or 0 when the edit would not fit the cache.
// Without a key: writes the cached section to the file; returns the profile API result.
int WriteIniKey(const char* section, const char* key, const char* value, const char* file);

// One key of a section other than the cached one, straight to the file (a
// null value removes it); left alone when it was last written with this value
// and the file has not changed since. Returns the profile API result.
int WriteFileKey(const char* section, const char* key, const char* value, const char* file);

// Section writes to a file that failed since start (each is logged).
unsigned IniWriteFailures();

// Forgets the cached section so that the next access reads the file again.
void InvalidateIniCache();

// The repair pass run once at start on the main settings file.
void PruneEmptyProfileSections();
