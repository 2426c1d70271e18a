// The server's window "REVI98duz": start and stop, socket and timer messages,
// hot keys, restarts, shutdown requests between server and clients, and the
// status text in the main window's title.
#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "core/addon_dlls.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/settings/options.h"
#include "core/threads.h"
#include "core/timers/ticks.h"
#include "core/window/main_window.h"
#include "lan_server/broadcast/lan_mailslots.h"
#include "lan_server/lan_server.h"
#include "lan_server/log/lan_log.h"
#include "devices/launcher/launcher.h"
#include "lan_server/server/lan_state.h"
#include "lan_server/settings/lan_settings.h"
#include "lan_server/writes/lan_client_write.h"
#include "offsets/ipc/offset_images.h"
#include "weather/requests/request_codes.h"

HWND LanWindowHandle;
HWND LanGuiWindow;
uint32_t LanTimerPeriods[3];
bool LanFixedInterval;
bool LanHalveInterval;
int LanStopState;
int LanStopping;
uint16_t LanClosingWord;
uint32_t LanZeroReceptionTime;
bool LanZeroReceptionRestart;
uint32_t LanStartTick;
bool LanNetworkThread;
uint32_t LanMaxFps, LanMaxBps;
uint64_t LanTotalFrames, LanTotalBytes;
void (*LanPowerOff)() = [] { ExitWindowsEx(EWX_POWEROFF | EWX_FORCE, SHTDN_REASON_FLAG_PLANNED); };

void LanEndWinsock();

namespace {

constexpr UINT WM_LANSHUTDOWN = WM_USER + 300;   // ends the window on its own thread
constexpr UINT WM_GUI_WRITE = WM_USER + 1;
constexpr UINT WM_GUI_PFC = WM_USER + 2;
constexpr UINT WM_GUI_WEATHER = WM_USER + 3;

struct WeatherCall {
    uint32_t code, size;
    void* data;
    const void* written;
    int lengthFlag;
    bool write;
};

int RunWeatherCall(const WeatherCall& w) {
    return w.write ? WriteWeatherIpc(w.code, w.size, w.written) : ReadWeatherIpc(w.code, w.size, w.data, w.lengthFlag);
}
constexpr UINT_PTR StartDelayTimer = 1, StatisticsTimer = 2;

bool Running;
bool InStop;   // StopLanServer pumps messages: nothing may start the server meanwhile
bool TitleUpdates;
bool SendCloseNotice;
int ServingFlag;
bool PowerOffWanted;
bool KeepLogForPowerOff;
uint32_t ShutdownRequestTime;
uint32_t GoodRateTime;
uint32_t IdleCheckTime;
uint32_t LastStatisticsTime;
bool InLanTimer;
uint32_t DebugTimerLog;
HANDLE LanThread;
HANDLE WindowReady;
std::atomic<int> StopDone;
int ThreadsTicksWithoutKick;
uint32_t PeriodStart[3];
char LastTitleStatus[128];

void ReportWindowFailure() {
    MessageBeep(MB_ICONEXCLAMATION);
    LanError("Window creation failed!%s [Error=%d]", "", int(GetLastError()), true, true, false, -1);
}

int ClientsConnected() {
    int n = 0;
    for (int i = 1; i < LanClientCount; i++)
        if (LanEntryUsed(i)) n++;
    return n;
}

void RegisterHotKeys(HWND window) {
    const int ids[4] = {1455, 1456, 1458, 1459};
    for (int i = 0; i < 4; i++) {
        LanHotKey& hk = LanOptions.hotKeys[i];
        if (hk.key && RegisterHotKey(window, ids[i], hk.modifiers, hk.key)) hk.registered = true;
    }
}

void UnregisterHotKeys(HWND window) {
    const int ids[4] = {1455, 1456, 1458, 1459};
    for (int i = 0; i < 4; i++)
        if (LanOptions.hotKeys[i].registered) {
            UnregisterHotKey(window, ids[i]);
            LanOptions.hotKeys[i].registered = false;
        }
}

// The service counts as serving only once both sockets are open: the title's
// "waiting for clients" tells a client it may send, and a datagram sent
// before the UDP socket is bound is lost without a trace.
bool OpenBoth(const char* tcpFailure, const char* udpFailure) {
    bool tcp = OpenServerSocket(LanWindowHandle, 1, 0);
    if (!tcp) LanError(tcpFailure, "", 0, false, false, false, -1);
    bool udp = OpenServerSocket(LanWindowHandle, 1, 2);
    if (!udp) LanError(udpFailure, "", 0, false, false, false, -1);
    if (tcp || udp) LanServiceState |= 1;
    return tcp || udp;
}

void Restart(WPARAM, LPARAM reason, bool hotKey) {
    const char* text = hotKey ? "Restart requested by hotkey!"
                       : reason == 0 ? "Auto restart due to low frame rates!"
                       : reason == 1 ? "Auto restart after serious error!"
                       : reason == 2 ? "Auto restart after delayed stoppage!"
                       : reason == 3 ? "Initialising service now"
                                     : "Auto restart!";
    LanLogF("%s", text);
    CloseServerSockets();
    LanErrorBoxShown = false;
    LanErrorReported = false;
    LanServiceState = 0;
    LanStopState = 0;
    if (OpenBoth("Failed to restart TCP/IP Server!%s", "Failed to restart UDP/SPX Server!%s")) {
        LanServiceState = 1;
        LanZeroReceptionTime = 0;
    }
    LanRefreshTitle();
}

void StopByHotKey() {
    LanLogF("Stop requested by hotkey!");
    CloseServerSockets();
    LanStopState = 1;
    LanServiceState = 0;
    LanErrorBoxShown = false;
    ServingFlag = 0;
    LanZeroReceptionTime = 0;
    LanRefreshTitle();
}

void ShutdownBroadcast(bool closeApps) {
    LanLogF("Shutdown broadcast requested by hotkey!");
    LanClosingWord = closeApps ? 0xDCBA : 0xABCD;
    WriteOffsetsInternal(0x3320, 2, &LanClosingWord, 0);
    if (!closeApps) SendCloser(0);
}

void StartService() {
    if (LanOptions.logDebug) LanLogF("Starting service in 'MYTIMER' call");
    bool any = OpenBoth("Failed to start TCP/IP Server%s", "Failed to start UDP/IP Server%s");
    if (any) LanZeroReceptionTime = 0;
    else LanServiceState = -1;
    LanRefreshTitle();
}

void ServiceTick(uint32_t now) {
    if (LanServiceState >= 1) {
        bool restart = false;
        if (ClientsConnected() == 0 && !LanEntryUsed(0)) {
            if (!LanZeroReceptionTime || !LanOptions.restartMs) LanZeroReceptionTime = now ? now : 1;
            else restart = now - LanZeroReceptionTime > LanOptions.restartMs;
        } else {
            LanZeroReceptionTime = 0;
            if (!LanEntryUsed(0)) LanZeroReceptionTime = now;
            else restart = LanLastBlockTime && now - LanLastBlockTime > 10000;
        }
        if (!restart) return;
        CloseServerSockets();
        if (!LanZeroReceptionRestart || LanOptions.logDebug) LanLogF("Restarting service due to zero reception!");
        LanZeroReceptionRestart = true;
        LanLastBlockTime = 0;
        LanServiceState = 0;
    }
    if (LanServiceState == 0 && LanStopState == 0) StartService();
}

void ShutdownRequests(uint32_t now) {
    uint16_t word = PeekOffset<uint16_t>(0x3320);
    if (word != 0xABCD && word != 0xDCBA) {
        ShutdownRequestTime = 0;
        return;
    }
    if (!ShutdownRequestTime) {
        ShutdownRequestTime = now ? now : 1;
        LanLogF("Shutdown request received!");
        LanClosingWord = word;
        if (LanOptions.allowShutdown) CloseRunPrograms();
        return;
    }
    if (now - ShutdownRequestTime < 8000) return;
    // The program ends through Exit: WM_CLOSE only hides its window.
    if (LanOptions.allowShutdown == 1 && word == 0xABCD) PowerOffWanted = true;
    if (LanOptions.allowShutdown && MainWindowHandle) PostMessageA(MainWindowHandle, WM_COMMAND, 40037, 0);
    uint16_t zero = 0;
    WriteOffsetsInternal(0x3320, 2, &zero, 0);
    PokeOffset<uint16_t>(0x3320, 0);
    ShutdownRequestTime = 0;
    // The notices have gone out: clients get their areas again.
    LanClosingWord = 0;
}

void OnLanTimer(HWND window, WPARAM which) {
    if (InLanTimer) return;
    InLanTimer = true;
    uint32_t now = UpdateTickOffsets();
    now = GetTickCount();
    DropStalePartials();
    if (now - IdleCheckTime >= 20000) {
        IdleCheckTime = now;
        for (int i = 1; i < LanClientCount; i++) {
            if (!LanEntryUsed(i)) continue;
            if (!LanClients[i].alive) {
                LanClientLogF(i, "Client socket unused for too long: removing");
                RemoveClient(i);
            } else {
                LanClients[i].alive = 0;
            }
        }
    }
    if (LanNetworkThread && LanStopState == 0) PostMessageA(window, WM_MYTIMER2, 0, 0);
    ShutdownRequests(now);
    if (which == 1406) {
        IdleCheckTime = now;   // while the core's 5 s tick runs, silent readers stay
        LanTimerPeriods[0] = 1000;
    }
    if (which == 1404 && LanServiceState != -1) ServiceTick(now);
    uint16_t status = PeekOffset<uint16_t>(0x04DC);
    if (status & 0x3F00) {
        PokeOffset<uint16_t>(0x04DC, status & ~0x3F00);
        for (int i = 0; i < LanClientCount; i++) LanClients[i].refreshWord |= status;
    }
    InLanTimer = false;
}

void Statistics(uint32_t now) {
    if (Running && LanServiceState >= 1 && LanOptions.advertiseMs && !AdvertThreadRunning()) {
        LanLogF("Broadcasting service every %d mSecs", int(LanOptions.advertiseMs));
        if (LanOptions.protocolPreferred)
            LanLogF("Preferred protocol = %s", LanOptions.protocolPreferred == 1 ? "TCP"
                                               : LanOptions.protocolPreferred == 2 ? "SPX" : "UDP");
        StartAdvertThread();
    }
    uint32_t seconds = (now - LastStatisticsTime + 500) / 1000;
    if (seconds < 1) return;
    LastStatisticsTime = now;
    if (!LanRecordsInUse) return;
    uint32_t totalFrames = 0, totalBytes = 0;
    for (int i = 0; i < LanClientCount; i++) {
        if (!LanEntryUsed(i)) continue;
        LanClient& c = LanClients[i];
        uint32_t fps = c.frames / seconds, bps = c.bytes / seconds;
        totalFrames += c.frames;
        totalBytes += c.bytes;
        if (LanOptions.logPerf) {
            char extra[64] = "";
            if (c.busyCount || c.noBufferCount)
                snprintf(extra, sizeof extra, " (Busy %d, No buffer %d)", int(c.busyCount), int(c.noBufferCount));
            LanLogF("SKT % 4lld, Fps % 3d, bps % 5d%s", static_cast<long long>(c.socket), int(fps), int(bps), extra);
        }
        c.frames = c.bytes = c.busyCount = c.noBufferCount = 0;
        if (fps > 5) GoodRateTime = now;
    }
    if (LanOptions.logPerf) {
        int taken, returned, most;
        LanPoolUsage(true, &taken, &returned, &most);
        LanLogRawF("Read buffer usage:  %d alloc, %d free, max in session: %d\r\n", taken, returned, most);
        LanPoolUsage(false, &taken, &returned, &most);
        LanLogRawF("Write buffer usage: %d alloc, %d free, max in session: %d\r\n", taken, returned, most);
        if (ClientsConnected() >= 2)
            LanLogF("TOTALS     Fps % 3d, bps % 5d%s", int(totalFrames / seconds), int(totalBytes / seconds), "");
    }
    if (LanOptions.autoRestartMs) {
        if (!ClientsConnected()) GoodRateTime = now;
        else if (LanStopState == 0 && now - GoodRateTime > LanOptions.autoRestartMs) {
            PostMessageA(LanWindowHandle, WM_RESTARTSERVICE, 1455, 0);
            GoodRateTime = now;
        }
    }
    LanTotalFrames += totalFrames;
    LanTotalBytes += totalBytes;
    if (totalFrames / seconds > LanMaxFps) LanMaxFps = totalFrames / seconds;
    if (totalBytes / seconds > LanMaxBps) LanMaxBps = totalBytes / seconds;
}

void SendKey(WPARAM key) {
    if (key < 1 || key > 16) return;
    uint8_t counter = PeekOffset<uint8_t>(0x330F);
    OffsetReadImage[0x3310 + (counter & 15)] = 0;
    counter++;
    OffsetReadImage[0x3310 + (counter & 15)] = static_cast<uint8_t>(key);
    counter++;
    PokeOffset<uint8_t>(0x330F, counter);
    if (LanOptions.logDebug) LanLogF("SendKey buffer[%d] = (0,%d) (SPECIAL)", int((counter - 1) & 15), int(key));
}

// Sockets, clients, statistics and the window end on the window's thread.
void EndOnWindowThread(HWND window) {
    CloseServerSockets();
    LanClosingStatistics();
    if (!KeepLogForPowerOff) CloseLanLog();
    LanBytesReceived = LanBytesSent = LanSumFails = LanCountsCorrected = 0;
    UnregisterHotKeys(window);
    KillTimer(window, StatisticsTimer);
    KillTimer(window, StartDelayTimer);
    KillTimer(window, LanCatchUpTimer);
    DestroyWindow(window);
    LanEndWinsock();
    LanWindowHandle = nullptr;
    StopDone = 1;
}

LRESULT CALLBACK LanWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: {
        LanWindowHandle = window;
        WSADATA data;
        if (WSAStartup(MAKEWORD(1, 1), &data) != 0) {
            LanError("Failed to match Windows Sockets!%s [Error=%d]", "", WSAGetLastError(), true, true, false, -1);
            LanServiceState = -1;
        } else {
            WSACleanup();
        }
        PokeOffset<uint32_t>(0x04D2, 0x8000FFFF);
        LanTimerPeriods[1] = 165;
        LanTimerPeriods[2] = 5000;
        RegisterHotKeys(window);
        return 0;
    }
    case WM_LAN_ACCEPT:
        OnLanAccept(window, wParam, lParam);
        return 0;
    case WM_LAN_READ:
        OnLanRead(window, wParam, lParam);
        return 0;
    case WM_MYSEND:
        RunSendCycle();
        return 0;
    case WM_SENDKEY:
        SendKey(wParam);
        return 0;
    case WM_RESTARTSERVICE:
        if (wParam == 1455) Restart(wParam, lParam, false);
        return 0;
    case WM_MYTIMER2:
        UpdateTickOffsets();
        if (LanOptions.logDebug && GetTickCount() - DebugTimerLog >= 5000) {
            DebugTimerLog = GetTickCount();
            LanLogF("WM_MYTIMER2 still okay");
        }
        if (LanStopping == 1 || GetTickCount() - LanLastCycleTime >= 500) RunSendCycle();
        return 0;
    case WM_EXTRADATA: {
        int index = static_cast<int>(static_cast<INT_PTR>(wParam));
        auto* record = reinterpret_cast<uint8_t*>(lParam);
        if (index >= 0) {
            if (LanEntryUsed(index) && record) SendToClient(index, 0, record, nullptr);
        } else if (record) {
            MyFree(static_cast<void*>(record));
            LanRecordsInUse--;
        }
        return 0;
    }
    case WM_LANTIMER:
        OnLanTimer(window, wParam);
        return 0;
    case WM_TIMER:
        if (wParam == StartDelayTimer) {
            KillTimer(window, StartDelayTimer);
            if (LanStopState == 2) LanStopState = 0;
            TitleUpdates = LanOptions.titleBarUpdate;
            LanRefreshTitle();
            UpdateLanStatusTitle(1);
        } else if (wParam == StatisticsTimer) {
            Statistics(GetTickCount());
        } else if (wParam == LanCatchUpTimer) {
            KillTimer(window, LanCatchUpTimer);
            RunSendCycle();
        }
        return 0;
    case WM_HOTKEY:
        switch (wParam) {
        case 1455: Restart(wParam, 0, true); break;
        case 1456: StopByHotKey(); break;
        case 1458: ShutdownBroadcast(false); break;
        case 1459: ShutdownBroadcast(true); break;
        }
        return 0;
    case WM_LANSHUTDOWN:
        EndOnWindowThread(window);
        if (LanNetworkThread) PostQuitMessage(0);
        return 0;
    case WM_CLOSE:
        LanStopping |= 1;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK GuiWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    struct WriteRequest {
        uint32_t offset, size;
        const uint8_t* data;
        int client;
    };
    if (message == WM_GUI_WRITE) {
        auto* w = reinterpret_cast<WriteRequest*>(lParam);
        return LanClientWrite(w->offset, w->size, w->data, w->client);
    }
    if (message == WM_GUI_WEATHER) return RunWeatherCall(*reinterpret_cast<WeatherCall*>(lParam));
    if (message == WM_GUI_PFC) {
        PfcRemoteData(reinterpret_cast<const void*>(lParam), static_cast<uint32_t>(wParam));
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void RegisterLanClasses() {
    static bool registered;
    if (!registered) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = LanWindowProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = LanWindowClass;
        registered = RegisterClassA(&wc) != 0;
        WNDCLASSA gui{};
        gui.lpfnWndProc = GuiWindowProc;
        gui.hInstance = GetModuleHandleA(nullptr);
        gui.lpszClassName = "REVI98duz.writes";
        RegisterClassA(&gui);
    }
}

bool CreateLanWindow() {
    RegisterLanClasses();
    HWND w = CreateWindowExA(0, LanWindowClass, LanWindowClass, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    if (!w) {
        ReportWindowFailure();
        return false;
    }
    SetTimer(w, StartDelayTimer, 15000, nullptr);
    SetTimer(w, StatisticsTimer, 2000, nullptr);
    return true;
}

DWORD WINAPI LanThreadMain(void*) {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
    LanLogF("Lan thread starting");
    bool ok = CreateLanWindow();
    SetEvent(WindowReady);
    if (!ok) return 0;
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    if (LanWindowHandle) EndOnWindowThread(LanWindowHandle);
    return 0;
}

// Pumps this thread's messages until done() or the time runs out.
template <typename Done>
// Waits for the LAN window while handling only its own messages and those sent
// from other threads: a menu command posted meanwhile (Connect after
// Disconnect) waits for the main loop instead of running inside this stop.
bool PumpUntil(Done done, DWORD ms) {
    DWORD start = GetTickCount();
    HWND own = LanWindowHandle && GetWindowThreadProcessId(LanWindowHandle, nullptr) == GetCurrentThreadId()
                   ? LanWindowHandle
                   : nullptr;
    while (!done()) {
        if (GetTickCount() - start > ms) return false;
        MSG msg;
        while (own && PeekMessageA(&msg, own, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        if (done()) break;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    }
    return true;
}

bool PlainComputerName(const char* name) {
    if (!*name) return false;
    for (const char* p = name; *p; p++)
        if (!(isalnum(static_cast<unsigned char>(*p)) || *p == '-' || *p == '_' || *p == '.')) return false;
    return true;
}

void ShutdownListedPcs(int wait) {
    char program[MAX_PATH];
    UINT n = GetSystemDirectoryA(program, sizeof program);
    if (!n || n + 14 >= sizeof program) return;
    strcat(program, "\\shutdown.exe");
    for (int i = LanOptions.shutdownCount - 1; i >= 0; i--) {
        const char* name = LanOptions.shutdownPcs[i];
        if (!PlainComputerName(name)) continue;
        char args[160];
        snprintf(args, sizeof args, "\"%s\" /s /t 0 /m \\\\%s", program, name);
        STARTUPINFOA si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESHOWWINDOW;
        si.wShowWindow = SW_HIDE;
        PROCESS_INFORMATION pi{};
        if (CreateProcessA(program, args, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
            CloseHandle(pi.hThread);
            CloseHandle(pi.hProcess);
        }
        LanLogF("Sent: %s", args);
        if (wait) Sleep(100);
    }
    if (wait) Sleep(1000);
}

void PowerOffNow() {
    LanLogF("Need to set shutdown privilege ...");
    HANDLE token;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
        LanLogF("Got ProcessToken ready to set privilege ...");
        TOKEN_PRIVILEGES tp{};
        if (LookupPrivilegeValueA(nullptr, SE_SHUTDOWN_NAME, &tp.Privileges[0].Luid)) {
            tp.PrivilegeCount = 1;
            tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
            if (!AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr) || GetLastError() != ERROR_SUCCESS)
                LanLogF("BUT failed to adjust the Privileges!");
        } else {
            LanLogF("BUT failed to even look up the privileges!");
        }
        CloseHandle(token);
    }
    LanClosingStatistics();
    CloseLanLog();
    Sleep(5000);
    LanPowerOff();
    if (MainWindowHandle) PostMessageA(MainWindowHandle, WM_CLOSE, 0, 0);
}

}  // namespace

int LanWeatherRead(uint32_t code, uint32_t size, void* data, int lengthFlag) {
    WeatherCall w{code, size, data, nullptr, lengthFlag, false};
    if (LanNetworkThread && LanGuiWindow) return int(SendMessageA(LanGuiWindow, WM_GUI_WEATHER, 0, LPARAM(&w)));
    return RunWeatherCall(w);
}

int LanWeatherWrite(uint32_t code, uint32_t size, const void* data) {
    WeatherCall w{code, size, nullptr, data, 0, true};
    if (LanNetworkThread && LanGuiWindow) return int(SendMessageA(LanGuiWindow, WM_GUI_WEATHER, 0, LPARAM(&w)));
    return RunWeatherCall(w);
}

bool LanServerRunning() { return Running; }
bool LanTitleUpdatesOn() { return TitleUpdates; }
bool LanServicePaused() { return LanStopState != 0; }

void StartLanServer() {
    if (Running || InStop) return;
    LanStartTick = UpdateTickOffsets();
    LanStartTick = GetTickCount();
    WriteLogLine("Starting Corvane now ...");
    LanClientCount = 0;
    for (LanClient& c : LanClients) {
        memset(&c, 0, sizeof c);
        c.socket = INVALID_SOCKET;
    }
    LanTcpSocket = LanUdpSocket = INVALID_SOCKET;
    LanResetPool();
    LanServiceState = 0;
    LanStopState = 2;
    LanStopping = 0;
    LanClosingWord = 0;
    SendCloseNotice = true;
    TitleUpdates = false;
    ServingFlag = 0;
    PowerOffWanted = false;
    ShutdownRequestTime = 0;
    LanZeroReceptionTime = 0;
    LanZeroReceptionRestart = false;
    LanLastBlockTime = 0;
    LanBytesReceived = LanBytesSent = LanSumFails = LanCountsCorrected = 0;
    LanMaxFps = LanMaxBps = 0;
    LanTotalFrames = LanTotalBytes = 0;
    LanRecordsInUse = 0;
    LanLastServed = 0;
    LanErrorBoxShown = false;
    LanErrorReported = false;
    IdleCheckTime = GoodRateTime = LastStatisticsTime = GetTickCount();
    memset(LanNumberStats, 0, sizeof LanNumberStats);
    memset(LanTimerPeriods, 0, sizeof LanTimerPeriods);
    memset(PeriodStart, 0, sizeof PeriodStart);
    LastTitleStatus[0] = 0;
    ResetQnhLookup();
    ResetLuaGlobalSending();
    LanRefreshTitle();
    ReadLanSettings();
    LanFixedInterval = LanOptions.autoUpdateTime;
    LanHalveInterval = LanOptions.threadForNetwork;
    // The start delay shows as "getting ready" in the title.
    TitleUpdates = LanOptions.titleBarUpdate;
    PokeOffset<uint16_t>(0x3320, LanOptions.autoShutdown == 1 ? 1 : LanOptions.autoShutdown == -1 ? 0xFFFF : 0);
    OpenLanLog();
    LanNetworkThread = LanOptions.threadForNetwork;
    if (!LanGuiWindow) {
        RegisterLanClasses();
        LanGuiWindow = CreateWindowExA(0, "REVI98duz.writes", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                       GetModuleHandleA(nullptr), nullptr);
    }
    StopDone = 0;
    if (LanNetworkThread) {
        WindowReady = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        LanThread = CreateNamedThread(LanThreadMain, nullptr, nullptr, "LanvexLAN");
        if (LanThread) WaitForSingleObject(WindowReady, 5000);
        CloseHandle(WindowReady);
        WindowReady = nullptr;
    } else {
        CreateLanWindow();
    }
    Running = true;
}

void StopLanServer(int wait) {
    if ((!Running && !LanWindowHandle) || InStop) return;
    InStop = true;
    Running = false;
    WriteLogLine("=== Stopping Corvane ...");
    if (MainWindowHandle) {
        char title[512];
        GetWindowTextA(MainWindowHandle, title, sizeof title);
        if (char* at = strstr(title, " with Corvane:")) {
            *at = 0;
            SetWindowTextA(MainWindowHandle, title);
        }
    }
    StopAdvertThread();
    HWND window = LanWindowHandle;
    if (window) {
        if (!LanNetworkThread) KillTimer(window, StatisticsTimer);
        LanStopping = 1;
        if (LanOptions.autoShutdown || SendCloseNotice) {
            // Each cycle sends one round of notices; a bounded wait for all six.
            PumpUntil([window] {
                if (LanStopping != 1) return true;
                PostMessageA(window, WM_MYTIMER2, 0, 0);
                return false;
            }, 5000);
        }
        LanStopping = -1;
    }
    for (int i = LanOptions.closeCount - 1; i >= 0; i--) {
        if (HWND w = FindWindowA(LanOptions.closeClasses[i], nullptr)) {
            PostMessageA(w, WM_CLOSE, 0, 0);
            if (wait) Sleep(100);
        }
    }
    ShutdownListedPcs(wait);
    KeepLogForPowerOff = wait && PowerOffWanted;
    if (window) {
        if (LanNetworkThread && LanThread) {
            PostMessageA(window, WM_LANSHUTDOWN, 0, 0);
            HANDLE thread = LanThread;
            PumpUntil([thread] { return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; }, 5000);
            if (WaitForSingleObject(thread, 0) != WAIT_OBJECT_0) {
                TerminateThread(thread, 0);
                LanWindowHandle = nullptr;
            }
            CloseHandle(thread);
            LanThread = nullptr;
        } else {
            EndOnWindowThread(window);
        }
    } else {
        CloseLanLog();
    }
    LanStopping = 0;
    LanClosingWord = 0;
    memset(LanTimerPeriods, 0, sizeof LanTimerPeriods);
    if (KeepLogForPowerOff) PowerOffNow();
    KeepLogForPowerOff = false;
    InStop = false;
}

void KickLanSendCycle() {
    if (!LanWindowHandle) return;
    UpdateTickOffsets();
    ThreadsTicksWithoutKick = 0;
    if (LanNetworkThread) PostMessageA(LanWindowHandle, WM_MYSEND, 0, 0);
    else SendMessageA(LanWindowHandle, WM_MYSEND, 0, 0);
}

void LanRefreshTitle() { UpdateLanStatusTitle(0); }

int UpdateLanStatusTitle(int force) {
    char status[128];
    int clients = ClientsConnected();
    uint16_t flags = PeekOffset<uint16_t>(0x333C);
    if (clients) {
        snprintf(status, sizeof status, " with Corvane: %d connected", clients);
        PokeOffset<uint16_t>(0x333C, flags | 2);
        ServingFlag = 1;
    } else {
        PokeOffset<uint16_t>(0x333C, flags & ~2);
        snprintf(status, sizeof status, "%s",
                 LanStopState ? " with Corvane: getting ready ..."
                 : (LanServiceState >= 1 || LanZeroReceptionRestart) ? " with Corvane: waiting for clients"
                 : LanErrorReported ? " with Corvane: not able to serve (see log)"
                                    : " with Corvane: not serving yet ...");
    }
    if (LanOptions.showCounts) {
        size_t n = strlen(status);
        snprintf(status + n, sizeof status - n, " - R=%lu,W=%lu", static_cast<unsigned long>(LanBytesReceived),
                 static_cast<unsigned long>(LanBytesSent));
    }
    bool changed = strcmp(status, LastTitleStatus) != 0;
    if (changed && !clients) ServingFlag = 0;
    if (!MainWindowHandle) return ServingFlag;
    char title[512];
    GetWindowTextA(MainWindowHandle, title, sizeof title);
    if (strncmp(title, "Monitor", 7) == 0) return ServingFlag;
    char* at = strstr(title, " with Corvane:");
    if (at) *at = 0;
    if (!Lanvexenabled || !Running) {
        if (at) SetWindowTextA(MainWindowHandle, title);
        return ServingFlag;
    }
    if (!TitleUpdates) return ServingFlag;
    if (!force && !changed && at) return ServingFlag;
    snprintf(LastTitleStatus, sizeof LastTitleStatus, "%s", status);
    size_t n = strlen(title);
    snprintf(title + n, sizeof title - n, "%s", status);
    SetWindowTextA(MainWindowHandle, title);
    return ServingFlag;
}

// The core's tick: kicks after four ticks without one, the three periods,
// the timer message and the title.
void LanHeartbeatTick() {
    if (!Lanvexenabled || !LanWindowHandle) return;
    if (++ThreadsTicksWithoutKick >= 4) KickLanSendCycle();
    uint32_t now = GetTickCount();
    const WPARAM ids[3] = {1404, 1405, 1406};
    for (int i = 0; i < 3; i++) {
        if (!PeriodStart[i]) PeriodStart[i] = now;
        if (LanTimerPeriods[i] && now - PeriodStart[i] >= LanTimerPeriods[i]) {
            PostMessageA(LanWindowHandle, WM_LANTIMER, ids[i], 0);
            PeriodStart[i] = now;
        }
    }
    PostMessageA(LanWindowHandle, WM_MYTIMER2, 0, 0);
    if (TitleUpdates) UpdateLanStatusTitle(0);
}

// While the simulator is in a menu the frames stop: the cycle runs from here.
void LanMenuNotice(uint8_t readyByte) {
    if (LanWindowHandle && Lanvexenabled && !LanServicePaused() && (readyByte & 1) && !LanNetworkThread)
        SendMessageA(LanWindowHandle, WM_MYTIMER2, 0, 0);
    else if (LanWindowHandle && Lanvexenabled && !LanServicePaused() && (readyByte & 1))
        PostMessageA(LanWindowHandle, WM_MYTIMER2, 0, 0);
}
