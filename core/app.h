// Process start: the single-instance check, the start-up sequence before the main
// window exists, and the message loop of the GUI thread.
#pragma once
#include <windows.h>
#include <cstddef>
#include <cstdint>

constexpr int ProgramRelease = 7505;   // 7.5.5
extern const char ProgramVersionText[];

extern char ModulePath[MAX_PATH];
extern char NewVersionText[16];
extern char WebSocketServerPath[MAX_PATH];
extern bool WebSocketServerFound;
extern int WindowsKind;               // 1 Vista .. 5 Windows 10 and later, 0 other
extern UINT IpcMessageId, IpcMessageId2;
extern void* ChangeWindowMessageFilterExPtr;
extern void* ChangeWindowMessageFilterPtr;

// StartMode from the first command-line argument: exactly "-auto" 1, "-auto2" 2, else 0.
int StartModeFromArgument(const wchar_t* argument);
int StartModeFromCommandLine(const wchar_t* commandLine);

// Newer release number as "major.minor.patch", or empty when not newer than ours.
void FormatNewVersion(int release, char* text, size_t size);

void StartUp();
void ReadSystemInfo();
int WasmModuleInstalled();
int RunTavrix(HINSTANCE instance, int showCommand);
