// GoFlight panel modules through the vendor's driver library GFDEV64.DLL:
// loading and binding it, the unit counts of each module type, and the
// driver's input callback that turns switches and encoders into button words.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>

enum GoFlightModuleType : uint32_t {
    GFunknown = 0, GF45, GFP8, GFT8, GFLGT, GF166, GFMCP, GFRP48, GF46, GFTQ6, GFATC, GFLGT2, GFMCPPRO,
    GFEFIS, GFSECM, GFFMC, GFTPM, GFMESM, GFWP6, GFDIO
};
constexpr int GoFlightTypeCount = 20;

// The type's log name; "GFunknown" for anything outside 0-19.
const char* GoFlightModuleName(int64_t type);

extern volatile uint32_t GoFlightDeviceCounts[GoFlightTypeCount];

// Every function of the driver the program uses, null when the library lacks it.
enum GoFlightFunction : int {
    GfInit, GfTerminate, GfRegisterInput, GfRegisterConnect, GfUnregisterConnect,
    Gf45Num, Gf45Dials, Gf45Bright, Gf45Alpha, Gf45Numeric,
    Gf46Num, Gf46Vals, Gf46Bright, Gf46Alpha, Gf46Numeric,
    Gfp8Num, Gfp8Vals, Gfp8Bright, Gfp8SetInd, Gfp8GetInd,
    Gft8Num, Gft8Vals, Gft8Bright, Gft8SetInd, Gft8GetInd,
    Gfrp48Num, Gfrp48Vals, Gfrp48Bright, Gfrp48SetInd, Gfrp48GetInd,
    GflgtNum, GflgtVals, GflgtBright, GflgtSetInd, GflgtGetInd,
    Gflgt2Num, Gflgt2Vals, Gflgt2Bright, Gflgt2SetInd, Gflgt2GetInd,
    Gf166Num, Gf166Vals, Gf166Bright, Gf166SetInd, Gf166GetInd, Gf166TextL, Gf166TextR,
    GfmcpNum, GfmcpVals, GfmcpBright, GfmcpSetInd, GfmcpGetInd,
    GfmcpTextA, GfmcpTextB, GfmcpTextC, GfmcpTextD, GfmcpTextE,
    GfproNum, GfproVals, GfproBright, GfproSetInd, GfproGetInd,
    GfproTextA, GfproTextB, GfproTextC, GfproTextD, GfproTextE, GfproTextF,
    GfatcNum, GfatcVals, GfatcDigit, GfatcBright,
    GfefisNum, GfefisVals, Gftq6Num, Gftq6Vals,
    GffmcNum, GffmcBright, GffmcGetInd, GffmcSetInd,
    GfsecmNum, GfsecmVals, GfmesmNum, GfmesmVals,
    GfwcpNum, GfwcpVals, GfwcpBright, GfwcpSetColour, GfwcpSetColourValue, GfwcpGetColour, GfwcpGetColourValue,
    GfdioNum, GfdioVals, GfdioBright, GfdioGetBright, GfdioGetInd, GfdioSetInd,
    GoFlightFunctionCount
};

struct GoFlightDriver {
    HMODULE module;                                // null when no driver is loaded
    FARPROC functions[GoFlightFunctionCount];
};
extern GoFlightDriver GoFlightLibrary;

// A bound function as the type it is called through.
template <typename T>
T BoundGoFlight(int function) {
    return reinterpret_cast<T>(reinterpret_cast<void*>(GoFlightLibrary.functions[function]));
}

// The driver's entry points as this program calls them.
using GoFlightInputFn = int (*)(uint32_t type, uint16_t unit, const uint8_t* data);
using GoFlightConnectFn = int (*)();

// Loads (or reloads) the driver: the program folder first, then the folder of
// GFConfig.exe's App Paths entry, then the system folder. Without a usable
// library nothing is bound and every count is 0.
void LoadGoFlightDriver(const char* folder, size_t length);
// Binds every name, registers the configuration-change callback and counts.
void BindGoFlightFunctions();
void CountGoFlightDevices();
int GoFlightConnectCallback();

// The driver's input callback (on the driver's thread): 1 handled, 0 unknown
// type or unit.
int GoFlightInputCallback(uint32_t type, uint16_t unit, const uint8_t* data);

// The bit code of an encoder movement (mode 0: 8 fast clockwise, 4 slow
// clockwise, 2 slow anticlockwise, 1 fast anticlockwise; mode 1: 1 or 2 by
// direction). Movements closer together than the threshold count double.
int EncoderAcceleration(int16_t delta, int mode);
// The same at a given tick, for callers that already read the clock.
int EncoderAccelerationAt(int16_t delta, int mode, uint32_t now);

// The GFTQ6 copy of units 0-3: the last 7 bytes delivered and the tick of
// the unit's last callback.
struct GoFlightTq6Copy {
    uint8_t bytes[7];
    volatile uint32_t tick;
};
extern GoFlightTq6Copy GoFlightTq6[4];
