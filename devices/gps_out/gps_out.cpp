#include "devices/gps_out/gps_out.h"

#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "core/settings/options.h"
#include "core/threads.h"
#include "core/timers/ticks.h"
#include "devices/gps_out/gps_sentences.h"
#include "lan_server/broadcast/extra_data.h"
#include "offsets/ipc/ipc_services.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/simvars/simvar_receive.h"
#include "offsets/simvars/simvar_table.h"

GpsOutput GpsOutputs[2];
int32_t GpsInterval = 2000;
volatile uint32_t GpsOutActive;
uint32_t GpsOutOpened;

namespace {

struct GpsPort {
    HANDLE handle;
    DCB savedDcb;
    COMMTIMEOUTS savedTimeouts;
    bool dcbSaved, timeoutsSaved;
    OVERLAPPED overlapped;
    bool pending;
    DWORD lastSend;
    char buffer[2048];
};

GpsPort Ports[2];
volatile bool GpsStop;
volatile bool GpsRunning;
volatile bool GpsDataReady;
HANDLE GpsThread;
GpsOutData GpsData;
DWORD LastOpenTry;
int LastZuluSecond = -1;
DWORD SecondChangeTick;
// Held by the thread for each pass and by the close while it closes ports,
// so that no port goes away under a send.
CRITICAL_SECTION PassLock;
bool PassLockReady;

const char* const Sections[2] = {"GPSout", "GPSout2"};

void EnsurePassLock() {
    if (PassLockReady) return;
    PassLockReady = true;
    InitializeCriticalSection(&PassLock);
}

void ReadKey(int n, const char* key, const char* fallback, char* out, DWORD size) {
    GetPrivateProfileStringA(Sections[n], key, fallback, out, size, IniFilePath);
}

int32_t NumberOr(const char* text, int32_t fallback) {
    char* end = nullptr;
    long v = strtol(text, &end, 10);
    return end != text ? static_cast<int32_t>(v) : fallback;
}

bool PortOpen(int n) { return Ports[n].handle != nullptr; }

void ClosePort(int n) {
    GpsPort& p = Ports[n];
    if (!p.handle) return;
    PurgeComm(p.handle, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
    if (p.pending) {
        DWORD done = 0;
        CancelIo(p.handle);
        GetOverlappedResult(p.handle, &p.overlapped, &done, TRUE);
        p.pending = false;
    }
    if (p.dcbSaved) SetCommState(p.handle, &p.savedDcb);
    if (p.timeoutsSaved) SetCommTimeouts(p.handle, &p.savedTimeouts);
    CloseHandle(p.handle);
    p.handle = nullptr;
    if (p.overlapped.hEvent) CloseHandle(p.overlapped.hEvent);
    p.overlapped = {};
}

void SendBuilt(int n, int length) {
    GpsPort& p = Ports[n];
    if (LogOn(6)) LogF("GPSout data sent:\r\n%s", p.buffer);
    if (GpsOutputs[n].toLan) {
        ExSendExtraData(1, p.buffer, static_cast<uint32_t>(length));
        p.lastSend = GetTickCount();
        return;
    }
    if (!p.handle) return;
    DWORD written = 0;
    ResetEvent(p.overlapped.hEvent);
    if (WriteFile(p.handle, p.buffer, static_cast<DWORD>(length), &written, &p.overlapped)) {
        p.lastSend = GetTickCount();
    } else if (GetLastError() == ERROR_IO_PENDING) {
        p.pending = true;
        p.lastSend = GetTickCount();
    } else {
        PurgeComm(p.handle, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
    }
}

}  // namespace

bool ReadGpsOutSettings(int n) {
    if (n < 0 || n > 1) return false;
    GpsOutput& o = GpsOutputs[n];
    o.posTo6Decimal = 1;
    o.simModeIndicator = 0;
    o.toLan = 0;
    char value[64];
    bool configured = false;
    ReadKey(n, "Port", "", value, 58);
    snprintf(o.portName, sizeof o.portName, "%s", "<none set>");
    if (value[0] && strcmp(value, "<none set>") != 0) {
        if (_strnicmp(value, "Lanv", 4) == 0) {
            if (!GpsOutputs[1 - n].toLan) {
                o.toLan = 1;
                o.portName[0] = 0;
                configured = true;
            }
        } else {
            snprintf(o.portName, sizeof o.portName, "%s", value);
            configured = true;
        }
    }
    ReadKey(n, "Speed", "4800", value, sizeof value);
    o.speed = NumberOr(value, 4800);
    // A speed that is no baud rate (earlier releases wrote "Speed=0" for an
    // output never set up) would open the port unusable.
    if (o.speed <= 0) o.speed = 4800;
    ReadKey(n, "Interval", "2000", value, sizeof value);
    int32_t interval = NumberOr(value, 2000);
    if (n == 0) GpsInterval = interval;
    else if (interval < GpsInterval) GpsInterval = interval;
    if (GpsInterval < 100) GpsInterval = 100;
    ReadKey(n, "PosTo6Decimal", "", value, sizeof value);
    if (_strnicmp(value, "NO", 2) == 0) o.posTo6Decimal = 0;
    ReadKey(n, "SimModeIndicator", "", value, sizeof value);
    if (_strnicmp(value, "YES", 3) == 0) o.simModeIndicator = 1;
    char names[256];
    ReadKey(n, "Sentences", "", names, sizeof names);
    o.sentences = ParseGpsSentenceNames(names);
    if (!o.sentences) o.sentences = GpsDefaultSentences;
    return configured;
}

void ReadGpsOutSettings() {
    GpsOutputs[0].toLan = GpsOutputs[1].toLan = 0;
    ReadGpsOutSettings(0);
    ReadGpsOutSettings(1);
}

int OpenGpsOutPort(int n) {
    if (n < 0 || n > 1) return 0;
    EnsurePassLock();
    GpsOutput& o = GpsOutputs[n];
    GpsPort& p = Ports[n];
    GpsStop = false;
    p.pending = false;
    p.dcbSaved = p.timeoutsSaved = false;
    GpsOutActive = GpsOutActive | (1u << (n + 1));
    if (n == 0 || !(GpsOutSwitches & 1)) GpsInterval = 2000;
    if (!GpsRunning) {
        if (GpsThread) CloseHandle(GpsThread);
        GpsThread = nullptr;
        GpsDataReady = false;
    }
    if (!ReadGpsOutSettings(n)) {
        GpsOutActive = GpsOutActive & ~(1u << (n + 1));
        return 0;
    }
    WriteGpsOutSettings(n);
    if (o.toLan) return 1;

    char path[80];
    snprintf(path, sizeof path, "\\\\.\\%s", o.portName);
    HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        GpsOutActive = GpsOutActive & ~(1u << (n + 1));
        return 0;
    }
    SetupComm(h, 256, 256);
    p.savedDcb.DCBlength = sizeof p.savedDcb;
    p.dcbSaved = GetCommState(h, &p.savedDcb) != 0;
    p.timeoutsSaved = GetCommTimeouts(h, &p.savedTimeouts) != 0;
    DCB dcb = p.savedDcb;
    dcb.DCBlength = sizeof dcb;
    char mode[40];
    snprintf(mode, sizeof mode, "COM1:%u,n,8,1", static_cast<unsigned>(o.speed / 100));
    BuildCommDCBA(mode, &dcb);
    dcb.BaudRate = static_cast<DWORD>(o.speed);
    dcb.ByteSize = 8;
    dcb.fBinary = 1;
    dcb.fOutxCtsFlow = dcb.fOutxDsrFlow = 0;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.fOutX = dcb.fInX = 0;
    dcb.fNull = 0;
    SetCommState(h, &dcb);
    COMMTIMEOUTS t = {MAXDWORD, 0, 0, 5000, 5000};
    SetCommTimeouts(h, &t);
    PurgeComm(h, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
    EscapeCommFunction(h, SETDTR);
    EscapeCommFunction(h, SETRTS);
    DWORD errors = 0;
    ClearCommError(h, &errors, nullptr);
    p.overlapped = {};
    p.overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    p.handle = h;
    return 1;
}

void WriteGpsOutSettings(int n) {
    if (n < 0 || n > 1) return;
    const GpsOutput& o = GpsOutputs[n];
    char text[160];
    WritePrivateProfileStringA(Sections[n], "Port", o.toLan ? "Lanvex" : o.portName, IniFilePath);
    snprintf(text, sizeof text, "%d", o.speed);
    WritePrivateProfileStringA(Sections[n], "Speed", text, IniFilePath);
    snprintf(text, sizeof text, "%d", GpsInterval);
    WritePrivateProfileStringA(Sections[n], "Interval", text, IniFilePath);
    WritePrivateProfileStringA(Sections[n], "PosTo6Decimal", o.posTo6Decimal ? "Yes" : "No", IniFilePath);
    WritePrivateProfileStringA(Sections[n], "SimModeIndicator", o.simModeIndicator ? "Yes" : "No", IniFilePath);
    GpsSentenceNames(o.sentences, text, sizeof text);
    WritePrivateProfileStringA(Sections[n], "Sentences", text, IniFilePath);
}

void GatherGpsOutData() {
    GpsOutInputs in;
    in.latitude = PeekOffset<int64_t>(0x0560);
    in.longitude = PeekOffset<int64_t>(0x0568);
    in.altitude = PeekOffset<int64_t>(0x0570);
    in.groundSpeed = PeekOffset<uint32_t>(0x02B4);
    in.headingTrue = MirrorPlaneHeading;
    in.magVar = MirrorMagVar;
    in.windSpeed = MirrorAmbientWindVelocity;
    in.windDirection = MirrorAmbientWindDirection;
    in.zuluHours = ZuluHours;
    in.zuluMinutes = ZuluMinutes;
    in.zuluSeconds = ZuluSeconds;
    in.zuluYear = MirrorZuluYear;
    in.zuluDayOfYear = MirrorZuluDayOfYear;
    in.airspeed = MirrorAirspeedIndicated;
    in.verticalSpeed = MirrorVerticalSpeed;
    in.pitch = MirrorPlanePitch;
    in.bank = MirrorPlaneBank;
    in.cdi = MirrorNavCdi1;
    in.gsi = MirrorNavGsi1;
    in.gpsMagneticTrack = MirrorGpsGroundMagneticTrack;
    GatherGpsValues(in, &GpsData);
    GpsDataReady = true;
}

int BuildGpsSentences(int n) {
    GpsPort& p = Ports[n];
    if (p.pending) {
        DWORD done = 0;
        if (GpsOutputs[n].toLan || GetOverlappedResult(p.handle, &p.overlapped, &done, FALSE) ||
            GetLastError() != ERROR_IO_INCOMPLETE)
            p.pending = false;
    }
    if (GpsStop || p.pending) return 0;
    UpdateTickOffsets();
    int hundredths = 0;
    DWORD now = GetTickCount();
    if (GpsData.seconds == LastZuluSecond) {
        int h = static_cast<int>((now - SecondChangeTick + 5) / 10);
        hundredths = h < 1 ? 1 : (h > 99 ? 99 : h);
    } else {
        LastZuluSecond = GpsData.seconds;
        SecondChangeTick = now;
    }
    const GpsOutput& o = GpsOutputs[n];
    int length = BuildGpsSentenceText(GpsData, o.sentences, o.posTo6Decimal != 0, o.simModeIndicator != 0,
                                      hundredths, p.buffer, sizeof p.buffer);
    return GpsStop ? 0 : length;
}

DWORD WINAPI GpsOutThread(void*) {
    GpsRunning = true;
    int passes = 1000000;   // gather on the first pass
    while (!GpsStop) {
        int every = GpsInterval / 100;
        if (passes > every && PeekOffset<uint8_t>(0x3364) == 0) {
            GatherGpsOutData();
            passes = 0;
        }
        Sleep(50);
        if (GpsStop) break;
        if (GpsDataReady && !fInOptions) {
            EnterCriticalSection(&PassLock);
            int built[2] = {};
            for (int n = 0; n < 2 && !GpsStop; n++) {
                bool active = GpsOutActive & (1u << (n + 1));
                if (active && (GpsOutputs[n].toLan || PortOpen(n)) &&
                    GetTickCount() - Ports[n].lastSend >= static_cast<DWORD>(GpsInterval))
                    built[n] = BuildGpsSentences(n);
            }
            for (int n = 0; n < 2 && !GpsStop; n++)
                if (built[n]) SendBuilt(n, built[n]);
            GpsDataReady = false;
            LeaveCriticalSection(&PassLock);
        }
        if (GpsStop) break;
        Sleep(50);
        passes++;
    }
    GpsRunning = false;
    return 0;
}

void CloseGpsOutPorts(bool wait) {
    EnsurePassLock();
    GpsStop = true;
    if (GpsRunning) {
        if (wait) {
            for (int i = 0; i < 250 && GpsRunning; i++) Sleep(20);
        } else {
            Sleep(20);
        }
    }
    GpsOutActive = 0;
    if (GpsThread) {
        if (wait && GpsRunning) TerminateThread(GpsThread, 0);
        CloseHandle(GpsThread);
        GpsThread = nullptr;
    }
    if (!GpsRunning || wait) GpsRunning = false;
    // The last pass, if one runs, ends before its port goes.
    EnterCriticalSection(&PassLock);
    ClosePort(0);
    ClosePort(1);
    LeaveCriticalSection(&PassLock);
    GpsOutOpened = 0;
}

void OpenConfiguredGpsOutputs() {
    if (!GpsOutSwitches || GpsOutOpened) return;
    uint32_t opened = 0;
    if (GpsOutSwitches & 1) opened |= OpenGpsOutPort(0) ? 2 : 0;
    if (GpsOutSwitches & 2) opened |= OpenGpsOutPort(1) ? 4 : 0;
    GpsOutOpened = opened;
}

void GpsOutTick() {
    if (!GpsOutSwitches) return;
    if (!GpsOutOpened && GetTickCount() - LastOpenTry >= 5000) {
        LastOpenTry = GetTickCount();
        OpenConfiguredGpsOutputs();
    }
    bool usable = PortOpen(0) || PortOpen(1) || GpsOutputs[0].toLan || GpsOutputs[1].toLan;
    if (GpsOutActive && !GpsStop && usable && !GpsRunning && !GpsThread && GpsOutOpened)
        GpsThread = CreateNamedThread(GpsOutThread, nullptr, nullptr, "GPSchained");
}

