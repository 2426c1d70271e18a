// Readers of the assignment sections and of the profile and joystick set-up that
// the general options reader runs once the [General] options are known.
#pragma once

void InitAxisScanning(int rescan, const char* caller);
void ReadJoystickCalibration(int specific);
void ReadAxesSection(int specific);
void ReadButtonsSection(int specific, int writeBack);
void ReadKeysSection(int specific, int writeBack);

// Profiles kept in the main settings file become files of their own.
void ConvertProfileSections();
void ListProfiles(int a, int b);

// The aircraft- or profile-specific form of a section for the current aircraft:
// fills its name and file and returns true when it exists.
bool FindSpecificSection(const char* section, char* specificName, char* file);
