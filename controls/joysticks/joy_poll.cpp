#define DIRECTINPUT_VERSION 0x0800
#include "controls/joysticks/joy_poll.h"

#include <windows.h>
#include <dinput.h>

#include <cstring>

#include "controls/axes/axis_poll.h"
#include "controls/joysticks/joy_scan.h"
#include "core/log.h"
#include "core/settings/options.h"
#include "offsets/ipc/ipc_services.h"
#include "offsets/ipc/offset_images.h"

IDirectInputDevice8A* JoystickDevice[16];
uint8_t JoystickButtonCount[16];
uint32_t JoystickButtonWords[16];
uint32_t JoystickPovValues[16];
volatile long AxisPollSuspendCount;

namespace {

struct DeviceLock {
    CRITICAL_SECTION cs;
    DeviceLock() { InitializeCriticalSection(&cs); }
} JoystickDeviceLock;

bool RawMode[16];
bool RawOptionsState[16];
bool ZeroReported[16];
uint8_t LastLogged[16][JoystickStateSize];
bool LastLoggedSet[16];

struct ErrorName {
    long code;
    const char* name;
};
const ErrorName ErrorNames[] = {
    {static_cast<long>(0x8007001E), "Input Lost"},     {static_cast<long>(0x8007000C), "Not Acquired"},
    {static_cast<long>(0x80070015), "Not Initialized"}, {static_cast<long>(0x80070057), "Invalid Param"},
    {static_cast<long>(0x8000000A), "Pending"},
};

bool Monitored(int joystick) { return (MonitorJoys & (1u << joystick)) || LogOn(16); }

void LogState(int j, const DIJOYSTATE2& s) {
    LogF("Read joy %d, Buttons1=x%08X, POV=%d", j, JoystickButtonWords[j], static_cast<int>(s.rgdwPOV[0]));
    static const uint16_t Words[] = {0x7F40, 0x7F80, 0x7FC0};
    for (int w = 0; w < 3; w++)
        if (JoystickButtonCount[j] > 32 * (w + 1))
            LogF("Read joy %d, Buttons%d=x%08X", j, w + 2, PeekOffset<uint32_t>(static_cast<uint16_t>(Words[w] + 4 * j)));
    LogF("    Axes: X=%d,Y=%d,Z=%d,R=%d,U=%d,V=%d", static_cast<int>(s.lX), static_cast<int>(s.lY),
         static_cast<int>(s.lZ), static_cast<int>(s.lRx), static_cast<int>(s.lRy), static_cast<int>(s.lRz));
    LogF("          S=%d,T=%d,P=%d,Q=%d,M=%d,N=%d", static_cast<int>(s.rglSlider[0]), static_cast<int>(s.rglSlider[1]),
         static_cast<int>(s.rgdwPOV[0]), static_cast<int>(s.rgdwPOV[1]), static_cast<int>(s.rgdwPOV[2]),
         static_cast<int>(s.rgdwPOV[3]));
}

uint32_t ButtonWord(const DIJOYSTATE2& s, int first) {
    uint32_t word = 0;
    for (int b = 0; b < 32; b++)
        if (s.rgbButtons[first + b] & 0x80) word |= 1u << b;
    return word;
}

int PollLocked(int j, void* state, int raw) {
    IDirectInputDevice8A* device = JoystickDevice[j];
    if (!device) {
        if ((JoystickIdsInUse & (1u << j)) && Monitored(j) && !ZeroReported[j]) {
            ZeroReported[j] = true;
            LogF("*** JOY ERROR: The LPDIRECTINPUTDEVICE8 handle for Joy #%d is zero!", j);
        }
        return 166;
    }
    if (raw) {
        bool options = fInOptions != 0;
        if (options != RawOptionsState[j]) {
            RawOptionsState[j] = options;
            RawMode[j] = false;
        }
    }
    if (RawMode[j] != (raw != 0)) {
        DIPROPDWORD p{};
        p.diph.dwSize = sizeof p;
        p.diph.dwHeaderSize = sizeof p.diph;
        p.diph.dwHow = DIPH_DEVICE;
        p.dwData = raw ? DIPROPCALIBRATIONMODE_RAW : DIPROPCALIBRATIONMODE_COOKED;
        device->SetProperty(DIPROP_CALIBRATIONMODE, &p.diph);
        RawMode[j] = raw != 0;
    }
    HRESULT hr = device->Poll();
    if (hr != DI_OK && hr != DI_NOEFFECT && Monitored(j))
        LogF("*** JOY ERROR: Poll for Joy #%d returned '%s'", j, DirectInputErrorName(hr));
    DIJOYSTATE2 s{};
    hr = device->GetDeviceState(sizeof s, &s);
    if (FAILED(hr)) {
        if (Monitored(j)) LogF("*** JOY ERROR: GetDeviceState for Joy #%d returned '%s'", j, DirectInputErrorName(hr));
        return 166;
    }
    memcpy(state, &s, JoystickStateSize);
    JoystickButtonWords[j] = ButtonWord(s, 0);
    PokeOffset<uint32_t>(static_cast<uint16_t>(0x7F00 + 4 * j), JoystickButtonWords[j]);
    static const uint16_t Words[] = {0x7F40, 0x7F80, 0x7FC0};
    for (int w = 0; w < 3; w++)
        PokeOffset<uint32_t>(static_cast<uint16_t>(Words[w] + 4 * j),
                             JoystickButtonCount[j] > 32 * (w + 1) ? ButtonWord(s, 32 * (w + 1)) : 0);
    JoystickPovValues[j] = s.rgdwPOV[0];
    if (Monitored(j) && (!LastLoggedSet[j] || memcmp(LastLogged[j], &s, JoystickStateSize) != 0)) {
        memcpy(LastLogged[j], &s, JoystickStateSize);
        LastLoggedSet[j] = true;
        LogState(j, s);
    }
    return 0;
}

}  // namespace

static_assert(sizeof(DIJOYSTATE2) == JoystickStateSize, "extended joystick state");

const char* DirectInputErrorName(long result) {
    for (const auto& e : ErrorNames)
        if (e.code == result) return e.name;
    return "Unknown Error";
}

void LockJoystickDevices() { EnterCriticalSection(&JoystickDeviceLock.cs); }
void UnlockJoystickDevices() { LeaveCriticalSection(&JoystickDeviceLock.cs); }

void ReleaseAllJoystickDevices() {
    for (int j = 0; j < 16; j++) {
        if (!JoystickDevice[j]) continue;
        JoystickDevice[j]->Unacquire();
        JoystickDevice[j]->Release();
        JoystickDevice[j] = nullptr;
        RawMode[j] = false;
    }
}

int PollJoystick(int slot, void* state, int raw) {
    if (slot >= 16 && slot <= 18) return PollOffsetAxes(slot, state, raw);
    if (slot < 0 || slot >= 16 || !state) return 166;
    LockJoystickDevices();
    int result = PollLocked(slot, state, raw);
    UnlockJoystickDevices();
    return result;
}
