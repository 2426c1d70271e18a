#include "offsets/simlink/sim_frames.h"

#include <windows.h>

#include <chrono>
#include <cmath>
#include <cstring>

#include "controls/control_send.h"
#include "core/timers/heartbeat.h"
#include "core/log.h"
#include "core/settings/options.h"
#include "core/timers/ticks.h"
#include "core/window/main_window.h"
#include "offsets/ipc/ipc_services.h"
#include "offsets/overlay/overlay.h"
#include "offsets/rate_holds/rate_holds.h"
#include "offsets/ipc/ipc_server.h"
#include "offsets/ipc/ipc_windows.h"
#include "offsets/flights/aircraft.h"
#include "offsets/ipc/offset_images.h"
#include "lan_server/lan_server.h"
#include "offsets/simlink/sim_connection.h"
#include "offsets/simlink/sim_link.h"
#include "offsets/simvars/simvar_table.h"
#include "offsets/simlink/user_aircraft.h"
#include "weather/legacy/legacy_weather.h"
#include "wasm/client/wapi_start.h"
#include "offsets/traffic/ai_traffic.h"
#include "devices/launcher/launcher.h"

uint32_t FlyingPeriodTick;
double FlyingFrameSum, FlyingTimeSum;
double RunFrameSum, RunTimeSum;
uint32_t LastFrameTick;
uint32_t StartEverythingTick;
uint32_t LastAiDataTick;
uint32_t FlightSavedTick;
double FrameRateAverage;
uint8_t SquawkBoxReceivedMode = 255;
int SquawkBoxAreaState = -1;
float FrameRingA[FrameRingASize];
uint32_t FrameRingACount;
uint32_t LanFrameFigure;
int LanFrameInterval = 50;
double FrameRateAverage75;
float SimulationRate;
bool EventWatchdogArmed;

namespace {

constexpr uint32_t FrameMessageSize = 32;      // the rate is the f32 at 28
constexpr uint32_t RotorBrakeControl = 0x1041B;
constexpr DWORD AiAircraftRequest = 0xFFFFFFFE;     // -2
constexpr DWORD AiHelicopterRequest = 0xFFFFFFFD;   // -3
constexpr DWORD AirportListRequest = 0xFAFAFAFA;
constexpr SIMCONNECT_CLIENT_DATA_ID SquawkBoxArea = 0;
constexpr SIMCONNECT_CLIENT_DATA_DEFINITION_ID SquawkBoxModeDefinition = 2;
constexpr SIMCONNECT_CLIENT_DATA_DEFINITION_ID SquawkBoxIdentDefinition = 4;

int64_t PreviousFrameNs;
float FrameRingB[FrameRingBSize];
int FrameRingBIndex;
int64_t LastActionsTick;   // ms of the steady clock
double Sum75;
int Count75;
bool RunningNormallyLogged;
int RotorBrakeRetries;
uint8_t SquawkBoxSent = 255;   // S
uint8_t SquawkBoxSeen = 255;   // P
double AirportRequestLat = 1000.0, AirportRequestLon = 1000.0;

int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool Flying() {
    uint8_t camera = OffsetReadImage[0x026D];
    return camera >= 2 && camera <= 10;
}
bool Parked() { return OffsetReadImage[0x062B] != 0; }

// A u16 figure from a double: clamped, so a figure beyond the word's range
// (a frame rate below 0.5 fps, an odd simulation rate) cannot wrap.
uint16_t ClampedWord(double value) {
    if (!(value > 0)) return 0;
    return value >= 65535.0 ? 65535 : static_cast<uint16_t>(value);
}

void UpdateLanFrameFigure(double average) {
    FrameRingB[FrameRingBIndex] = static_cast<float>(average);
    FrameRingBIndex = (FrameRingBIndex + 1) % FrameRingBSize;
    double sum = 0;
    for (float sample : FrameRingB) sum += sample;
    LanFrameFigure = static_cast<uint32_t>(sum + 0.5) / FrameRingBSize;
    // In the first frames ring B is mostly empty and the figure is 0: the
    // longest interval then, not a division by zero.
    if (LanFixedInterval) return;
    int interval = LanFrameFigure ? static_cast<int>(351 / LanFrameFigure) : 50;
    LanFrameInterval = interval < 5 ? 5 : interval > 50 ? 50 : interval;
    if (LanHalveInterval) LanFrameInterval /= 2;
}

void AddToFlyingPeriod(double average) {
    uint32_t elapsed = TickNow - FlyingPeriodTick;
    FlyingPeriodTick = TickNow;
    FlyingFrameSum += elapsed * average;
    RunFrameSum += elapsed * average;
    FlyingTimeSum += elapsed;
    RunTimeSum += elapsed;
    // The closing log divides frames by seconds.
    RunningTimeMs = static_cast<uint32_t>(RunTimeSum);
    RunningFrameCount = static_cast<uint32_t>(RunFrameSum / 1000.0);
    if (average == 0 || PeekOffset<uint16_t>(0x3364) != 0 || mainftmStart) return;
    Sum75 += average;
    if (++Count75 < 75) return;
    FrameRateAverage75 = Sum75 / 75 + 0.05;
    if (FrameRateAverage75 < FrameRateMin) FrameRateMin = FrameRateAverage75;
    if (FrameRateAverage75 > FrameRateMax) FrameRateMax = FrameRateAverage75;
    Sum75 = 0;
    Count75 = 0;
}

void OperateRotorBrake() {
    uint16_t wanted = PeekWriteImage<uint16_t>(0x0822);
    if (RememberedRotorBrake >= wanted) return;
    ExSendEvent(RotorBrakeControl, 0, 0);
    if (RememberedRotorBrake == 0 && ++RotorBrakeRetries > 3) {
        RotorBrakeRetries = 0;
        PokeWriteImage<uint16_t>(0x0822, 0);
    }
}

// Bits 4-7 of 0x3410 (reverse captured for engines 1-4) stay only while the
// engine's no-reverse hold is set and its throttle is at or below idle.
void ClearReverseCaptures() {
    static const uint16_t ThrottleOffsets[4] = {0x088C, 0x0924, 0x09BC, 0x0A54};
    uint16_t captured = PeekOffset<uint16_t>(0x3410);
    for (int n = 1; n <= 4; n++) {
        uint16_t bit = static_cast<uint16_t>(1 << (3 + n));
        int16_t throttle = PeekOffset<int16_t>(ThrottleOffsets[n - 1]);
        bool keep = (OffsetReadImage[0x32F8] & bit) && ((throttle & 0x7FFF) == 0 || throttle < 0);
        if (!keep) captured &= static_cast<uint16_t>(~bit);
    }
    PokeOffset<uint16_t>(0x3410, captured);
}

void SendSquawkBoxByte(SIMCONNECT_CLIENT_DATA_DEFINITION_ID definition, uint8_t value) {
    SimSendLock lock;
    if (SimConnectHandle) SimConnect_SetClientData(SimConnectHandle, SquawkBoxArea, definition, 0, 0, 1, &value);
}

void RequestAiObjects(DWORD radius) {
    SimSendLock lock;
    if (!SimConnectHandle) return;
    SimConnect_RequestDataOnSimObjectType(SimConnectHandle, AiAircraftRequest, UserObjectDefinition, radius,
                                          SIMCONNECT_SIMOBJECT_TYPE_AIRCRAFT);
    SimConnect_RequestDataOnSimObjectType(SimConnectHandle, AiHelicopterRequest, UserObjectDefinition, radius,
                                          SIMCONNECT_SIMOBJECT_TYPE_HELICOPTER);
}

void StartEverything() {
    if (!mainftmStart || Parked() || !Flying()) return;
    WriteLogLine("-------------------- Starting everything now ----------------------");
    StartEverythingTick = TickNow ? TickNow : 1;
    if (LogOn(43))
        LogF("## WHYSTART: Starting: Parking State [0x062B]=%d, Camera State=[0x026D]=%d", OffsetReadImage[0x062B],
             OffsetReadImage[0x026D]);
    StartWapiAndAutos();
    mainftmStart = false;
    StartEverythingPending = false;
}

void ReportNearestAi() {
    memset(OffsetReadImage + 0x9690, 0, 48);
    int air, ground;
    double airRange, groundRange;
    NearestAiSlots(&air, &airRange, &ground, &groundRange);
    if (ground >= 0) FillCompactTcasEntry(OffsetReadImage + 0x9690, ground);
    if (air >= 0) FillCompactTcasEntry(OffsetReadImage + 0x96A8, air);
    PokeOffset<uint16_t>(0x736C, ground >= 0 ? ClampedWord(groundRange + 0.5) : uint16_t(65535));
    PokeOffset<uint16_t>(0x736E, air >= 0 ? ClampedWord(airRange + 0.5) : uint16_t(65535));
}

void RestartStallCountdown() { StallCountdown = NormalStallTime >= 0 ? NormalStallTime + 1 : 1 - NormalStallTime; }

void CheckDataStall() {
    if (StallCountdown >= 2) {
        StallCountdown--;
    } else if (StallCountdown == 0) {
        RestartStallCountdown();
    } else if (NormalStallTime < 0) {
        WriteLogLine("#### ERROR: No SimConnect data seen for more than set stall time!");
        RestartStallCountdown();
    } else {
        WriteLogLine("#### ERROR: No SimConnect data seen for more than set stall time - will attempt to reconnect...");
        // The reconnect itself sets the countdown again.
        if (InternalWindowHandle) PostMessageA(InternalWindowHandle, WM_RESIMCONNECT, 0xDEAFDEAF, 0);
    }
}

void RequestNearestAirports() {
    double lat = MirrorPlaneLatitude, lon = MirrorPlaneLongitude;
    if (fabs(lat - AirportRequestLat) <= 1.0 / 60 && fabs(lon - AirportRequestLon) <= 1.0 / 60) return;
    AirportRequestLat = lat;
    AirportRequestLon = lon;
    if (!GetNearestAirports) {
        memset(OffsetReadImage + 0x0658, 0, 120);
        return;
    }
    SimSendLock lock;
    if (SimConnectHandle)
        SimConnect_RequestFacilitiesList_EX1(SimConnectHandle, SIMCONNECT_FACILITY_LIST_TYPE_AIRPORT, AirportListRequest);
}

void CheckEventStall() {
    if (!SimConnectHandle || !EventWatchdogArmed || !LastEventTick) return;
    uint32_t limit = (OffsetReadImage[0x3364] || FlightSavedTick) ? 30000 : 10000;
    if (TickNow - LastEventTick <= limit) return;
    if (OffsetReadImage[0x3365] == 0 && !Parked()) {
        LastAiDataTick = 0;
        ReSimConnect("**** No SimConnect events or states being received! Re-connecting now ... ****");
        SquawkBoxAreaState = -1;
    } else {
        LastEventTick = TickNow;
    }
}

// AI data that stopped while AI aircraft are counted: the object
// subscriptions are restarted (LogOptions bit 21 forces it once).
void CheckAiDataStall() {
    if (!SimConnectHandle) return;
    if (!PeekOffset<uint16_t>(0x02A2) && !PeekOffset<uint16_t>(0x02A4)) return;
    uint32_t limit = FlightSavedTick ? 30000 : uint32_t(TrafficStallTime + 1) * 4000;
    if (!LogOn(21) && (!LastAiDataTick || TickNow - LastAiDataTick <= limit)) return;
    if (OffsetReadImage[0x3365] == 0 && PeekOffset<uint16_t>(0x0264) == 0 && !Parked() && Flying() && ProvideAIdata) {
        LogOptions &= ~LogBit(21);
        WriteLogLine("**** Restarting traffic scanning due to non-reception ****");
        RestartAiTraffic(AiSimConnectHandle ? AiSimConnectHandle : SimConnectHandle);
    }
    // Also after a restart: the next one only once the data has stalled again.
    LastAiDataTick = TickNow;
}

}  // namespace

// A write of 0x7B91 that the link must not echo back to the area.
void NoteTransponderModeSent(uint8_t mode) { SquawkBoxSent = mode; }

void OnFrameMessage(const void* message, uint32_t size) {
    if (!message || size < FrameMessageSize) return;
    float rate;
    memcpy(&rate, static_cast<const uint8_t*>(message) + 28, sizeof rate);
    int64_t now = SteadyNs();
    int64_t intervalUs = (now - PreviousFrameNs) / 1000;
    PreviousFrameNs = now;
    // Frames closer than 5 ms (above 200 fps) repeat the average instead of a
    // figure the clock cannot measure.
    float sample = intervalUs > 5000 ? static_cast<float>(1000000.0 / intervalUs) : static_cast<float>(FrameRateAverage);
    FrameRingA[FrameRingACount % FrameRingASize] = sample;
    FrameRingACount++;
    if (InStopSequence) return;
    double sum = 0;
    for (float s : FrameRingA) sum += s;
    FrameRateAverage = sum / FrameRingASize;
    SimulationRate = rate;
    OnFrameEvent();
}

void OnFrameEvent() {
    if (LogOn(14)) WriteLogLine("Frame event recvd");
    double average = FrameRateAverage;
    PokeOffset<uint16_t>(0x0274, average == 0 ? 65535 : ClampedWord(32768.0 / average + 0.5));
    PokeOffset<uint16_t>(0x0C1A, ClampedWord(SimulationRate * 256.0 + 0.5));
    LastEventTick = LastFrameTick = TickNow;
    if (average != 0) UpdateLanFrameFigure(average);
    if (FlyingPeriodTick) AddToFlyingPeriod(average);
    if (QueuedWriteCount()) ServiceQueuedWrites(SimConnectWindow);
    // The tick count is too coarse for the 10 ms spacing (it may step by 16).
    int64_t now = SteadyNs() / 1000000;
    if (now - LastActionsTick > 10) {
        LastActionsTick = now;
        OperateFrameRateRegularActions();
    }
}

void OperateFrameRateRegularActions() {
    if (Flying() && Parked()) {
        RunPrograms(0);
    }
    if (ftmSimStart) {
        if (LogOn(43))
            LogF("## WHYSTART: OperateFrameRateRegularActions: Not starting: ftmSimStart=%d, fAirReloaded=%d", 1,
                 int(fAirReloaded));
        return;
    }
    if (!RunningNormallyLogged) {
        RunningNormallyLogged = true;
        WriteLogLine("Aircraft loaded: running normally now ...");
    }
    OperateRotorBrake();
    ClearReverseCaptures();
    RunRateHolds();
    RegularActions();
}

void OnSixHzEvent() {
    if (LogOn(14)) WriteLogLine("'SIXHZ' Event");
    SquawkBoxExchange();
}

void SquawkBoxExchange() {
    if (SquawkBoxAreaState != 1) return;
    uint8_t& received = SquawkBoxReceivedMode;
    uint8_t written = OffsetWriteImage[0x7B91];
    if (received != 255 && (written != SquawkBoxSent || SquawkBoxSeen == 255)) {
        SquawkBoxSent = written;
        SendSquawkBoxByte(SquawkBoxModeDefinition, SquawkBoxSent);
        received = SquawkBoxSeen = SquawkBoxSent;
    } else if (SquawkBoxSeen != received) {
        SquawkBoxSent = received;
        OffsetWriteImage[0x7B91] = received;
        SquawkBoxSeen = received;
    }
    if (OffsetWriteImage[0x7B93]) {
        SendSquawkBoxByte(SquawkBoxIdentDefinition, 2);
        OffsetWriteImage[0x7B93] = 0;
    }
    OffsetReadImage[0x7B91] = OffsetWriteImage[0x7B91];
    OffsetReadImage[0x7B93] = OffsetWriteImage[0x7B93];
}

void OnOneSecondEvent() {
    if (LogOn(14)) WriteLogLine("'ONESEC' Event");
    StartEverything();
    if (!mainftmStart && StartEverythingTick && TickNow - StartEverythingTick > 10000 && ProvideAIdata && !AiScanTick &&
        SimConnectHandle) {
        RequestAiObjects(200000);
        AiScanTick = TickNow ? TickNow : 1;
    }
    ReportNearestAi();
    if (PeekOffset<uint16_t>(0x3364) == 0) {
        CountOverlaysDown();
        WeatherSecondTick();
    }
    bool stallChecked = false;
    if (!myftm && Flying() && PeekOffset<uint16_t>(0x3364) == 0 && PeekOffset<uint16_t>(0x0264) == 0) {
        stallChecked = true;
        CheckDataStall();
    }
    if (myftm && UserAircraftRequestTick && TickNow - UserAircraftRequestTick > 5000) {
        WriteLogLine("User Aircraft ID not supplied -- trying default");
        myftm = false;
        StartUserAircraftRequests();
        fStartedSim |= 1;
    }
    if ((!stallChecked || myftm) && AiScanTick && TickNow - AiScanTick > 5000) {
        RequestAiObjects(100000);
        AiScanTick = TickNow ? TickNow : 1;
    }
    RequestNearestAirports();
    CheckEventStall();
    CheckAiDataStall();
}
