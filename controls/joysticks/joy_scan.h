// The joystick device scan: which game controllers become joysticks 0-15.
// HID controllers present, DirectInput's joystick configurations, DirectInput's
// registry entries and the user's [JoyNames] entries are combined, scored and
// settled into numbers; the chosen devices are acquired for polling.
#pragma once
#include <windows.h>

#include <cstdint>

constexpr int MaxJoystickProducts = 64;
constexpr int MaxJoystickCandidates = 128;
constexpr int MaxDirectInputConfigs = 64;

struct JoystickProductRecord {
    uint16_t vendorId;
    uint16_t productId;
    char name[256];       // "OEMName" from the registry
    int32_t firstCandidate;
    int32_t lastCandidate;  // first > last: no candidates
    uint8_t interfaceCount;
    uint8_t goodCount;
};

struct JoystickCandidate {
    GUID iniGuid;         // zero: none
    GUID registryGuid;
    GUID hidGuid;
    int32_t registryEntry;
    int32_t registryId;   // "Joystick Id" + 1, 0 none
    int32_t iniId;        // [JoyNames] number + 1, 0 none
    uint8_t valuesOk;
    uint8_t readsOk;
    uint8_t confirmed;
    uint8_t good;         // 255 good, 127 accepted, 126 alternative, 63 possible, 0 rejected
    uint8_t scoreFlags;
    uint32_t buttonCount;
};

extern JoystickProductRecord JoystickProducts[MaxJoystickProducts];
extern int JoystickProductCount;
extern JoystickCandidate JoystickCandidates[MaxJoystickCandidates];
extern int JoystickCandidateCount;

extern uint16_t JoystickIdsInUse;      // bit N: joystick N settled
extern uint16_t RegistryJoystickIds;   // numbers found in the registry
extern uint16_t ConflictReported;
extern int32_t JoystickConflict[16];   // colliding INI id, 0 none
extern int32_t JoystickProductOf[16];
extern int32_t JoystickCandidateOf[16];
extern bool ScanPending;
extern bool RegistryUseCurrentUser;

// The HID interfaces present, each path handed to `each`. Tests that run the
// scan in their own process put a list of fixture paths here, since no HID
// device can be made present without a driver.
void ListHidInterfaces(void (*each)(const char* path));
extern void (*HidInterfaceLister)(void (*each)(const char* path));

// force 0 scans only when no scan has run yet; force 1 rescans, releasing first.
void InitAxisScanning(int force, const char* caller);
void ReleaseJoystickDevices();   // the stop sequence
void ScanHidDevices(const char* path);
int ListDirectInputDevices(uint16_t vendorId, uint16_t productId);
int AcquireJoystick(const GUID& instance, int joystick);
void ScanJoystickRegistry();
void ReportJoystickAcquisition();
int WriteRegistryJoystickId(int product, int candidate);
void WriteJoyScanCsv(int close, const char* title);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
void GuidText(const GUID& guid, char* text, size_t size);
bool GuidIsNull(const GUID& guid);
// The "{...}" form from its second character on; false when malformed.
bool ParseGuidText(const char* text, GUID* guid);
