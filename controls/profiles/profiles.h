// Aircraft- and profile-specific sections: which variant of an assignment
// section the loaded aircraft uses, the [Profile.X] lists, profile files in the
// "Profiles" folder, the profile menu of the assignment pages and the one-time
// move of profile sections into files.
#pragma once
#include <windows.h>

#include <cstddef>

constexpr int ProfileNameSize = 241;
extern char CurrentProfileName[ProfileNameSize];
extern char BaseProfileName[ProfileNameSize];
extern char ProfileAircraftName[260];

// section (at least 256 bytes) in: "Buttons"; out: the specific name. path (at
// least MAX_PATH) in: the settings file; out: perhaps a profile file. 1 found.
int FindSpecificSection(char* section, const char* aircraft, int* length, int* position, char* path);
void FindProfileForAircraft(char* section, const char* aircraft, int* length, int* position, char* path);
// Appends the specific part to section (size bytes), or switches path to the profile file.
void ProfilePath(char* section, size_t size, const char* name, int length, int position, char* path);
// The first aircraft of BaseProfileName (perhaps empty); -1 in check mode (mode
// > 0) when a specific section exists.
int ListProfiles(int keepProfile, int mode);
const char* ListProfilesAircraft();   // the text the last ListProfiles gave
int CreateProfileFile(const char* name, char* path, int checkOnly);
void ConvertProfileSections();
// The name typed in the name dialog: 1 taken into name ("[" and "]" made round),
// 0 empty, -1 refused (it could become a path); the dialog stays open for 0 and -1.
int AcceptProfileName(const char* typed, char* name, size_t size);
INT_PTR CALLBACK ProfileNameDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
int ChooseProfileMenu(HWND dialog, int buttonId, int pickOnly, int page);

// The name an aircraft is known by in section names: its title, or its folder
// with UseAirLocForProfiles; "[" and "]" become "(" and ")".
void LoadedAircraftName(char* name, size_t size);
void SectionSafeName(char* name);
// The profile in use, "" when none (the welcome text).
const char* CurrentProfileNameText();
// A profile name that may become a file name: no path characters, "..", or
// device names. false: refused.
bool ProfileNameAllowed(const char* name);
// The current profile into 0x9540 and the welcome text.
void PublishProfileName();
