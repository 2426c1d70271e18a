// Programs that plug-ins start or find, and the operations on processes and
// their top-level windows: start (directly or through the shell), find by
// executable name, place on a monitor, show, key and close.
#pragma once
#include <windows.h>
#include <cstdint>

// Start flags (the plug-ins' EXT_ values).
constexpr uint32_t ExtHide = 1, ExtMin = 2, ExtMax = 4, ExtHigh = 8, ExtLow = 16, ExtClose = 32, ExtKill = 64,
                   ExtOpen = 256, ExtEdit = 512, ExtExplore = 1024, ExtPrint = 2048, ExtFind = 4096,
                   ExtProps = 8192;

struct ExtProgram {
    ExtProgram* next;
    uint32_t threadId;
    uint32_t processId;
    HANDLE process;
    HANDLE killTimer;        // non-null while a close waits to kill the program
    uint32_t flags;
    HWND mainWindow;
    char path[260];
};

extern ExtProgram* ExtProgramList;

ExtProgram* StartProgram(const char* path, const char* parameters, uint32_t flags, bool singleInstance,
                         int32_t* error);
ExtProgram* ShellStartProgram(const char* path, const char* parameters, uint32_t flags, int32_t* error);
// Appends a record made elsewhere (a program found by the plug-ins' ext library).
void AddExtProgram(ExtProgram* program);
bool ExtProgramKnown(const ExtProgram* program);
// The record whose process owns the window, or null.
ExtProgram* FindExtProgramOfWindow(HWND window);
int FindProcessByName(const char* name, uint32_t* processId, uint32_t* threadId);
// Whether a running executable's name is the name asked for: whole names,
// ignoring case, the extension optional in the name asked for.
bool ProcessNameMatches(const char* executable, const char* wanted);
HWND FindProgramWindow(ExtProgram* program, const char* name);
int PlaceProgramWindow(const char* name, int x, int y, int width, int height, int monitor, int mode);
int ShowProgramWindow(ExtProgram* program, const char* name, uint32_t show);
int PostKeysToProgram(ExtProgram* program, uint32_t key, uint32_t modifiers);
int SendInputToProgram(ExtProgram* program, uint32_t key, uint32_t modifiers, bool focus);
void CloseProgram(ExtProgram* program, uint32_t timeoutMs);
// The stop sequence: kills or closes each program still running by its flags
// and frees every record.
void CloseExtProgramsAtStop();
// Held by a killer while it terminates a plug-in thread, so the thread never
// dies inside the list (or while arming a program's kill timer).
void LockProgramList();
void UnlockProgramList();
// Full path of a program named relative to the settings file's folder.
void ExtFullPath(const char* path, char* out, size_t size);
// The input events SendInputToProgram sends (exposed for the check of its order).
int BuildKeyInputs(uint32_t key, uint32_t modifiers, INPUT* inputs);
