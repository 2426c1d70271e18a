#include <windows.h>
#include <mmsystem.h>
#include <mmreg.h>
#include <dsound.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "lua_host/sound/sound_player.h"
#include "offsets/ipc/ipc_windows.h"

CRITICAL_SECTION SoundPlayerLock;
bool SoundPlayerReady;
char SoundFolder[MAX_PATH];
SoundDevice SoundDeviceTable[SoundDeviceCount];

namespace {

constexpr intptr_t StartUpContext = -1;

bool BeginsLike(const char* description, const char* stored) {
    return stored[0] && _strnicmp(description, stored, strlen(stored)) == 0;
}

// At start-up each device the system lists takes the first free number,
// unless a stored description already names it; the numbers are kept in
// [Sounds] so that plug-ins and clients keep addressing the same device.
BOOL StoreDevice(const char* description) {
    for (int n = 1; n < SoundDeviceCount; n++)
        if (BeginsLike(description, SoundDeviceTable[n].description)) return TRUE;
    for (int n = 1; n < SoundDeviceCount; n++) {
        SoundDevice& d = SoundDeviceTable[n];
        if (d.description[0]) continue;
        snprintf(d.description, sizeof d.description, "%s", description);
        char key[16];
        snprintf(key, sizeof key, "Device%d", n);
        WritePrivateProfileStringA("Sounds", key, d.description, IniFilePath);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

BOOL CALLBACK EnumSoundDevice(GUID* guid, const char* description, const char*, void* context) {
    if (!description) return TRUE;
    if (LogOn(9)) LogF("Sound: EnumDevice=%s", description);
    intptr_t number = reinterpret_cast<intptr_t>(context);
    if (number == StartUpContext) return StoreDevice(description);
    if (number < 1 || number >= SoundDeviceCount) return FALSE;
    SoundDevice& d = SoundDeviceTable[number];
    if (!BeginsLike(description, d.description)) return TRUE;
    if (guid) {
        d.guid = *guid;
        d.state = -1;
    } else {
        d.state = 1;
    }
    return FALSE;
}

void PrepareSoundPlayer() {
    if (!SoundPlayerReady) InitializeCriticalSection(&SoundPlayerLock);
    SoundPlayerReady = true;
    // [Sounds] is read and written in the file itself, not through the cache.
    SoundFolder[0] = 0;
    GetPrivateProfileStringA("Sounds", "Path", "", SoundFolder, MAX_PATH - 1, IniFilePath);
    size_t n = strlen(SoundFolder);
    if (n && SoundFolder[n - 1] != '\\') strcat(SoundFolder, "\\");
    if (LogOn(9)) LogF("Sound: Path=%s", SoundFolder);
    for (SoundDevice& d : SoundDeviceTable) {
        if (d.object) static_cast<IDirectSound*>(d.object)->Release();
        d = SoundDevice{};
    }
    for (int i = 1; i < SoundDeviceCount; i++) {
        char key[16];
        snprintf(key, sizeof key, "Device%d", i);
        GetPrivateProfileStringA("Sounds", key, "", SoundDeviceTable[i].description,
                                 sizeof SoundDeviceTable[i].description, IniFilePath);
    }
    DirectSoundEnumerateA(EnumSoundDevice, reinterpret_cast<void*>(StartUpContext));
}

const char* SoundDeviceName(int device) {
    if (device < 1 || device >= SoundDeviceCount) return "";
    return SoundDeviceTable[device].description;
}

int InitDirectSound(int device) {
    if (device < 0 || device >= SoundDeviceCount) device = 0;
    SoundDevice& d = SoundDeviceTable[device];
    if (d.object && d.state) return 1;
    if (d.object) static_cast<IDirectSound*>(d.object)->Release();
    d.object = nullptr;
    d.state = 1;
    // A numbered device is looked up again each time it is set up: its GUID
    // can change between starts, its description does not.
    if (d.description[0]) DirectSoundEnumerateA(EnumSoundDevice, reinterpret_cast<void*>(intptr_t(device)));
    IDirectSound* object = nullptr;
    HRESULT result = DirectSoundCreate(d.state == -1 ? &d.guid : nullptr, &object, nullptr);
    if (SUCCEEDED(result)) {
        HWND window = InternalWindowHandle ? InternalWindowHandle : GetDesktopWindow();
        result = object->SetCooperativeLevel(window, DSSCL_NORMAL);
    }
    if (FAILED(result)) {
        if (LogOn(9)) LogF("*** DirectSoundCreate Failed, Error %d", int(result));
        if (object) object->Release();
        return 0;
    }
    d.object = object;
    return 1;
}

void ReleaseSoundDevices() {
    for (SoundDevice& d : SoundDeviceTable) {
        if (d.object) static_cast<IDirectSound*>(d.object)->Release();
        d.object = nullptr;
        d.state = 0;
    }
}
