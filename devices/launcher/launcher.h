// The [Programs] launcher: Run1..Run16 and RunIf1..RunIf16 start with the
// simulator at the moment their options choose, each at most once a run.
#pragma once
#include <cstdint>

extern int32_t ProgramsPending;   // 1 while delayed entries wait, -1 once given up
extern uint32_t SimRefocusTick;   // the simulator window comes back to the front 15 s after this

// stage 0: simulator found or flying parked; 1: ready; -1: delayed entries.
void RunPrograms(int stage);
void RunProgramEntry(const char* key, bool runIf, int stage, int slot);
void CloseRunPrograms();
// The heartbeat's part: the ready stage once, the delayed entries, the re-focus.
void LauncherTick();

// One entry's options and command line.
struct ProgramEntry {
    bool hide, max, min, high, low, kill, ready, connected, close, delay;
    int delaySeconds;          // from "DELAY=n", 0 when not given
    bool affinity;
    uint32_t affinityMask;
    const char* commandLine;   // into the parsed text
};
bool ParseProgramEntry(const char* value, ProgramEntry* entry);
// Path, working folder and executable name of a command line.
void SplitProgramCommand(const char* commandLine, char* path, char* folder, char* executable, int size);
