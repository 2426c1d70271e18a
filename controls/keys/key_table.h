// [Keys]: keyboard keys with their modifiers assigned to a press action and an
// optional release action, general and aircraft- or profile-specific; the
// table, its reader and writer, and the matching of key events.
#pragma once
#include <cstdint>

#include "controls/buttons/offset_condition.h"

constexpr int KeyTableSize = 1026;
constexpr int KeyEntriesLoaded = 1024;

constexpr uint8_t KeyNoRepeat = 1, KeyEntryDeleted = 0x80;

struct KeyEntry {
    uint16_t vk;
    uint16_t shift;   // modifier byte: 1 LAlt, 2 LCtrl, 4 LShift, 8 Tab, 16 RAlt, 32 Apps, 64 RCtrl, 128 RShift
    uint8_t flags;
    uint32_t pressControl;
    uint32_t pressParameter;
    double pressValue;
    uint32_t releaseControl;
    uint32_t releaseParameter;
    double releaseValue;
    uint16_t pressTarget;
    uint16_t releaseTarget;
    OffsetCondition condition;
    uint32_t keyNumber;
    char comment[65];
    char pressName[65];
    char releaseName[65];
    char keptLine[200];   // kept as read: a preset named there does not exist
};

struct KeyTableData {
    KeyEntry entries[KeyTableSize];
    int count;
    int generalCount;
    int highestGeneral;
    int highestSpecific;
};
extern KeyTableData KeyTable;
extern char KeysSpecificName[256];
extern int KeysMatchLength, KeysMatchPosition;

void ReadKeysSection(const char* aircraft, int writeBack);
void WriteKeysSection();
// 0 or the error code of a line.
int ParseKeyLine(const char* text, KeyEntry* entry);
void FormatKeyLine(const KeyEntry& entry, char* buffer, unsigned size);
// shift: the modifier byte of the key event. 1 when an entry matched.
int ProcessKeyAssignment(uint32_t vk, uint32_t shift, int keyUp, int autoRepeat);
