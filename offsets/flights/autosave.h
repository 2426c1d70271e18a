// Autosave: the flight saved at an interval into a ring of numbered slots
// ([AutoSave] under MSFS 2020, [AutoSave24] under MSFS 2024), and AlsoSave,
// saves under a name pattern of the user's at an interval of its own.
#pragma once
#include <cstdint>

extern bool AutoSaveSwitch;      // AutoSaveEnabled of the running generation
extern bool AutoSaveSuspended;   // toggled by the added control, cleared on a new flight

void ReadAutoSaveSwitch();
void ReadAutoSaveConfig();
void WriteAutoSaveConfig();
void DoAutoSave();
void AlsoSaveTick();
const char* AlsoSavePattern();
// The slot's flight name "AutoSave <slot name>" (the slot name made first when empty).
void AutoSaveName(char* destination, uint32_t size, int slot);
// The simulator reported a saved flight; an autosave waiting for it completes.
void OnAutoSaveReported(const char* path);
// An exception for a send id: true when it was an autosave's, which then failed.
bool AutoSaveSendFailed(uint32_t sendId);
// Shrinks or grows the ring to `count` slots (1..100), as the AutoSave dialog does.
void RenumberAutoSaves(int count);

// The settings the AutoSave dialog shows and edits (its working copy).
struct AutoSaveOptions {
    bool enabled, saveOnGround;
    uint32_t intervalMs, alsoIntervalMs;
    int files;
    char alsoSave[128];
};
void GetAutoSaveOptions(AutoSaveOptions* out);
// Puts the values back as they were; the ring itself is not renumbered.
void SetAutoSaveOptions(const AutoSaveOptions& in);

// For the tests and the dialog: the ring as it stands.
int AutoSaveSlotCount();
int AutoSaveNextIndex();
const char* AutoSaveSlotName(int slot);
// Expands an AlsoSave pattern (%A title, %D date, %T time, %W weekday).
void ExpandAlsoSavePattern(const char* pattern, char* out, uint32_t size);
