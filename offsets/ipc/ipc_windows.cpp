#include "offsets/ipc/ipc_windows.h"

#include "controls/axes/axis_poll.h"

#include <dbt.h>
extern "C" {
#include <hidsdi.h>
}

#include <cstdio>
#include <cstring>
#include <string>

#include "core/app.h"
#include "core/log.h"
#include "core/settings/options.h"
#include "core/stop.h"
#include "core/memory.h"
#include "core/timers/ticks.h"
#include "controls/assignments.h"
#include "controls/buttons/button_scan.h"
#include "offsets/simvars/controls_table.h"
#include "offsets/ipc/ipc_services.h"
#include "lan_server/broadcast/lan_display.h"
#include "offsets/ipc/ipc_server.h"
#include "offsets/ipc/memory_access.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/simlink/link_loss.h"
#include "offsets/simlink/sim_dispatch.h"
#include "offsets/simlink/sim_frames.h"
#include "lua_host/libs/event_lib.h"
#include "lua_host/libs/ipc_display.h"
#include "offsets/flights/autosave.h"
#include "offsets/keys/key_input.h"
#include "offsets/simtext/sim_text.h"
#include "wasm/client/wapi_logger.h"
#include "wasm/client/wapi_start.h"
#include "wasm/client/wasm_client.h"
#include "devices/display_windows/ext_window.h"
#include "devices/hid/hid_devices.h"
#include "lua_host/sound/sound_player.h"

HWND IpcWindowHandle;
HWND InternalWindowHandle;
UINT_PTR HeartbeatTimerId;
bool InStopSequence;
bool MoveSimTextWindow;
HWND SimWindowHandle;

namespace {

GUID HidClassGuid;
HDEVNOTIFY HidNotification;
int ScanReentry;
DWORD FocusFirstUse, FocusLastMove;
char LvarNameBuffer[128];
bool PromptShown;   // a prompt text is up in the simulator

bool IsIpcMessage(UINT message) {
    return (IpcMessageId && message == IpcMessageId) || (IpcMessageId2 && message == IpcMessageId2);
}

// ---- copies of posted buffers ----------------------------------------------

struct PostedCopy {
    PostedCopy* next;
    uint32_t size;
    char data[1];
};
PostedCopy* PostedCopies;
SRWLOCK PostedCopiesLock = SRWLOCK_INIT;

PostedCopy* MakeCopy(const void* data, uint32_t size) {
    auto* copy = static_cast<PostedCopy*>(MyAllocMem(sizeof(PostedCopy) + size));
    if (!copy) return nullptr;
    copy->size = size;
    if (size) memcpy(copy->data, data, size);
    AcquireSRWLockExclusive(&PostedCopiesLock);
    copy->next = PostedCopies;
    PostedCopies = copy;
    ReleaseSRWLockExclusive(&PostedCopiesLock);
    return copy;
}

// Unlinks the copy whose data is at address; null when no such copy was made.
PostedCopy* TakeCopy(WPARAM address) {
    PostedCopy* found = nullptr;
    AcquireSRWLockExclusive(&PostedCopiesLock);
    for (PostedCopy** link = &PostedCopies; *link; link = &(*link)->next)
        if (reinterpret_cast<WPARAM>((*link)->data) == address) {
            found = *link;
            *link = found->next;
            break;
        }
    ReleaseSRWLockExclusive(&PostedCopiesLock);
    return found;
}

bool PostCopy(UINT message, const void* data, uint32_t size, LPARAM lParam) {
    if (!InternalWindowHandle) return false;
    PostedCopy* copy = MakeCopy(data, size);
    if (!copy) return false;
    if (PostMessageA(InternalWindowHandle, message, reinterpret_cast<WPARAM>(copy->data), lParam)) return true;
    MyFree(TakeCopy(reinterpret_cast<WPARAM>(copy->data)));
    return false;
}

bool SendCopy(UINT message, const void* data, uint32_t size, LPARAM lParam) {
    if (!InternalWindowHandle) return false;
    PostedCopy* copy = MakeCopy(data, size);
    if (!copy) return false;
    // The handler frees the copy. Taking it back here could take another
    // thread's new copy at the same address; one left unserved while the
    // program stops is not worth that.
    return SendMessageA(InternalWindowHandle, message, reinterpret_cast<WPARAM>(copy->data), lParam), true;
}

// ---- requests of "AVRXinternal" --------------------------------------------

using Handler = LRESULT (*)(HWND, WPARAM, LPARAM);

LRESULT OnInternalCreate(HWND window, WPARAM wParam, LPARAM lParam) {
    HeartbeatTimerId = SetTimer(nullptr, 0, 55, TimerTickProc);
    HidD_GetHidGuid(&HidClassGuid);
    if (LogOn(13)) EnumerateHidDevices(nullptr);
    DEV_BROADCAST_DEVICEINTERFACE_A filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = HidClassGuid;
    HidNotification = RegisterDeviceNotificationA(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    return DefWindowProcA(window, WM_CREATE, wParam, lParam);
}

LRESULT OnInternalClose(HWND window, WPARAM wParam, LPARAM lParam) {
    if (HidNotification) UnregisterDeviceNotification(HidNotification);
    HidNotification = nullptr;
    return DefWindowProcA(window, WM_CLOSE, wParam, lParam);
}

LRESULT OnDeviceChangeMessage(HWND, WPARAM wParam, LPARAM lParam) {
    OnDeviceChange(wParam, lParam);
    return 1;
}

LRESULT OnSimMenu(HWND, WPARAM wParam, LPARAM) {
    if (PostedCopy* copy = TakeCopy(wParam)) {
        SendSimConnectText(0x200, 0.0f, 0xFADE1818, copy->size, copy->data);
        MyFree(copy);
    }
    return 0;
}

LRESULT InProcessRequest(WPARAM size, LPARAM buffer, int mode) {
    if (!MemoryWritable(reinterpret_cast<void*>(buffer), size)) return 0;
    if (LogOn(28)) WriteLogLine("ProcessRequest64 Entered ...");
    int result = ProcessIpcRequest(0, static_cast<uintptr_t>(buffer), size, SourceInProcess, mode, true);
    if (LogOn(28)) WriteLogLine("ProcessRequest64 Exited ...");
    return result;
}

LRESULT OnProcessRequest64(HWND, WPARAM wParam, LPARAM lParam) { return InProcessRequest(wParam, lParam, 0); }
LRESULT OnProcessRequest64B(HWND, WPARAM wParam, LPARAM lParam) { return InProcessRequest(wParam, lParam, -1); }
LRESULT OnPresenceCheck(HWND, WPARAM, LPARAM) { return PresenceValue; }

LRESULT OnScanButtons(HWND, WPARAM, LPARAM) {
    if (ScanReentry || !ButtonScanEnabled()) return 0;
    ScanReentry = 1;
    UpdateTickOffsets();
    ScanAllButtonRecords();
    ScanReentry = 0;
    return 0;
}

LRESULT OnJoyValues(HWND window, WPARAM wParam, LPARAM lParam) {
    int32_t record[2] = {static_cast<int32_t>(lParam), static_cast<int32_t>(wParam)};
    JoystickValues(0, 1, record);
    if (!fInOptions) OnScanButtons(window, 0, 0);
    return 0;
}

LRESULT OnSendControl(HWND, WPARAM wParam, LPARAM lParam) {
    uint32_t control = static_cast<uint32_t>(wParam);
    int32_t parameter = static_cast<int32_t>(lParam);
    uint32_t target = 0;
    if (control & 0x7F000000) {
        target = control & 0xFFFF;
        control &= 0x7F000000;
    }
    if (control >= 64101 && control <= 64144)
        DirectAxisControl(static_cast<int>(control - 64100), parameter, 1);
    else
        DispatchControl(control, parameter, parameter, target, 1, 1);
    return 0;
}

LRESULT OnShowMessage(HWND, WPARAM wParam, LPARAM lParam) {
    ShowMessageText(nullptr, static_cast<uint32_t>(wParam), lParam ? 1 : 0);
    return 0;
}

LRESULT OnOffsetsWritten(HWND, WPARAM wParam, LPARAM lParam) {
    uint32_t offset = static_cast<uint32_t>(wParam), marks = static_cast<uint32_t>(lParam) & ~HandedOverSizeMask;
    uint32_t size = static_cast<uint32_t>(lParam) & HandedOverSizeMask;
    if (wParam > 0xFFFF || !OffsetRangeValid(offset, size)) return 0;   // a plug-in's range must lie in the area
    // A write handed over by the write path was logged where it was made.
    bool handedOver = (marks & HandedOverWrite) != 0;
    if (LogOn(2) && !handedOver)
        LogIpcAccess(offset, OffsetWriteImage + offset, size, true, static_cast<int32_t>(SourcePlugin));
    RunSimVarStep(offset, size, handedOver && (marks & HandedOverInternal), handedOver && (marks & HandedOverForce));
    if (MaxSteerSpeedOffset != 65535 && MaxSteerSpeedOffset >= offset && MaxSteerSpeedOffset < offset + size)
        ReadMaxSteerSpeed(0);
    return 0;
}

HWND FindSimChildWindow(const char* title) {
    HWND found = SimWindowHandle ? FindWindowExA(SimWindowHandle, nullptr, "FS98CHILD", title) : nullptr;
    return found ? found : FindWindowA("FS98FLOAT", title);
}

LRESULT OnLuaDisplay(HWND, WPARAM wParam, LPARAM lParam) {
    PostedCopy* copy = TakeCopy(wParam);
    if (!copy) return 0;
    ShowMessageText(copy->data, static_cast<uint32_t>(lParam), 2);
    MyFree(copy);
    int x, y, w, h;
    if (LuaDisplayPendingSize(&x, &y, &w, &h)) {
        HWND display = FindSimChildWindow("LUA display");
        if (display && SetWindowPos(display, nullptr, x, y, w, h, SWP_SHOWWINDOW)) ClearLuaDisplayPendingSize();
    }
    return 0;
}

void SendPrompt(const char* text, uint32_t type) {
    char folded[1024];
    int length = FoldPromptText(text, folded);
    PromptShown = folded[0] != 0;
    SendPromptText(type, length + 1, folded);
}

LRESULT OnSimText(HWND, WPARAM wParam, LPARAM lParam) {
    PostedCopy* copy = wParam ? TakeCopy(wParam) : nullptr;
    if (wParam && !copy) return 0;   // not a buffer we copied: nothing safe to read
    const char* text = copy ? copy->data : nullptr;
    int32_t mode = static_cast<int32_t>(lParam);
    uint32_t type = mode < 0 ? 0x101 : 0x102;
    if (mode == 1) {
        if (!SimTextShown()) SendPrompt(" \n", 0x102);
    } else if (!SimTextShown() && OffsetReadImage[0x3364] == 0) {
        SendPrompt(text, type);
    } else if (!text) {
        SendPrompt(nullptr, type);
        ClearDisplayBroadcast(4);
    }
    MyFree(copy);
    return 0;
}

struct ReconnectReason {
    WPARAM code;
    const char* text;
};
const ReconnectReason ReconnectReasons[] = {
    {0xFADEFADE, "**** SimConnect reconnecting now by request ... ****"},
    {0xDEAFDEAF, "**** SimConnect Data Stalled! Re-connecting now ... ****"},
    {0xDEAFDEFF, "**** Too many TransmitClientEvent errors received! Re-connecting now ... ****"},
};

LRESULT OnReSimConnect(HWND, WPARAM wParam, LPARAM) {
    KillSimConnectWatchdog();
    ClearTransmitErrorCount();
    const char* reason = "**** SimConnect reconnecting now for application ... ****";
    for (const ReconnectReason& r : ReconnectReasons)
        if (r.code == static_cast<uint32_t>(wParam)) reason = r.text;
    ReSimConnect(reason);
    DropPendingReconnects();
    return 0;
}

// The L:var and H:var requests of add-ons in the process. Without the WASM
// client they do nothing but store the "not found" answers the callers wait
// for. Names and values are read only where the caller's memory allows.
bool ReadableName(WPARAM name) { return MemoryReadable(reinterpret_cast<const void*>(name), 1); }

bool ReadDouble(LPARAM address, double* value) {
    if (!MemoryReadable(reinterpret_cast<const void*>(address), sizeof *value)) return false;
    memcpy(value, reinterpret_cast<const void*>(address), sizeof *value);
    return true;
}

// A name from the caller, bounded: an unterminated text is cut.
std::string CallerName(WPARAM name) {
    const char* p = reinterpret_cast<const char*>(name);
    std::string s;
    while (s.size() < 1024 && MemoryReadable(p + s.size(), 1) && p[s.size()]) s += p[s.size()];
    return s;
}

LRESULT OnLvarGet(HWND, WPARAM wParam, LPARAM lParam) {
    if (!WapiInstance || !ReadableName(wParam) || !MemoryWritable(reinterpret_cast<void*>(lParam), sizeof(double)))
        return 0;
    double value = 0.0;
    WapiInstance->GetLvarValueByExactName(CallerName(wParam).c_str(), &value);
    WapiLogger::GetInstance()->Debug("# lvM lock released");
    memcpy(reinterpret_cast<void*>(lParam), &value, sizeof value);
    return 0;
}

LRESULT OnLvarSet(HWND, WPARAM wParam, LPARAM lParam) {
    double value;
    if (!WapiInstance || !ReadableName(wParam) || !ReadDouble(lParam, &value)) return 0;
    int id = WapiInstance->GetLvarIdFromName(CallerName(wParam).c_str());
    if (id >= 0) WapiInstance->SetLvar(static_cast<uint16_t>(id), value);
    return 0;
}

LRESULT OnLvarName(HWND, WPARAM wParam, LPARAM lParam) {
    auto* variable = reinterpret_cast<char**>(wParam);
    if (!MemoryWritable(variable, sizeof *variable)) return 0;
    if (!WapiInstance) {
        *variable = nullptr;
        return 0;
    }
    WapiInstance->GetLvarName(static_cast<int>(lParam), LvarNameBuffer, sizeof LvarNameBuffer);
    *variable = LvarNameBuffer;
    return 0;
}

LRESULT OnLvarId(HWND, WPARAM wParam, LPARAM lParam) {
    if (!WapiInstance || !ReadableName(wParam) || !MemoryWritable(reinterpret_cast<void*>(lParam), sizeof(int32_t)))
        return 0;
    int32_t id = WapiInstance->GetLvarIdFromName(CallerName(wParam).c_str());
    memcpy(reinterpret_cast<void*>(lParam), &id, sizeof id);
    return 0;
}

LRESULT OnLvarCreate(HWND, WPARAM wParam, LPARAM lParam) {
    double value;
    if (WapiInstance && ReadableName(wParam) && ReadDouble(lParam, &value))
        WapiInstance->SetLvarByName(CallerName(wParam).c_str(), value);
    return 0;
}

LRESULT OnHvarActivate(HWND, WPARAM wParam, LPARAM) {
    if (!WapiInstance || !ReadableName(wParam)) return 0;
    int id = WapiInstance->GetHvarIdFromName(CallerName(wParam).c_str());
    if (id >= 0) WapiInstance->ActivateHvar(id);
    return 0;
}

LRESULT OnWasmReload(HWND, WPARAM, LPARAM) {
    ReloadWasmModule();
    return 0;
}

LRESULT OnLvarSetById(HWND, WPARAM wParam, LPARAM lParam) {
    double value;
    if (WapiInstance && ReadDouble(lParam, &value)) WapiInstance->SetLvar(static_cast<uint16_t>(wParam & 0xFFFF), value);
    return 0;
}

LRESULT OnLvarsReceivedMessage(HWND, WPARAM, LPARAM) {
    OnLvarsReceivedOnGui();
    return 0;
}

LRESULT OnRescanTraffic(HWND, WPARAM, LPARAM) {
    RestartTrafficScanning();
    return 0;
}

// The title and values come as cookies of senders in this process.
LRESULT OnOpenExtWindow(HWND, WPARAM wParam, LPARAM lParam) {
    return reinterpret_cast<LRESULT>(OpenExtWindowRequest(wParam, lParam));
}

// Posted when the frame actions are wanted outside a frame.
constexpr UINT WM_FRAMEACTIONS = 0x507;

LRESULT OnFrameActions(HWND, WPARAM, LPARAM) {
    OperateFrameRateRegularActions();
    return 0;
}

LRESULT OnAutoSaveNow(HWND, WPARAM, LPARAM) {
    DoAutoSave();
    return 0;
}

LRESULT OnGetInputEvent(HWND, WPARAM wParam, LPARAM) {
    RequestInputEvent(static_cast<uint32_t>(wParam));
    return 0;
}

LRESULT OnRescanJoysticks(HWND, WPARAM, LPARAM) {
    InitAxisScanning(1, "UserRequest");
    return 0;
}

LRESULT OnSendControl2(HWND, WPARAM wParam, LPARAM lParam) {
    uint32_t control = static_cast<uint32_t>(wParam);
    auto first = static_cast<int32_t>(static_cast<uint64_t>(lParam) >> 32);
    auto second = static_cast<int32_t>(lParam & 0xFFFFFFFF);
    if (control >= 64101 && control <= 64144) {
        LogF("*** Event/control %lld only takes one parameter, not two", static_cast<long long>(control));
        return 0;
    }
    // PAUSE_ON, PAUSE_OFF and PAUSE_SET are not sent while the simulator reports a pause state.
    constexpr uint32_t PauseOn = 65794, PauseOff = 65795, PauseSet = 66055;
    bool pauseControl = control == PauseOn || control == PauseOff || control == PauseSet;
    if (control >= 0x8000 && SimConnectConnected() && !(pauseControl && PauseToggleState))
        ExSendEvent2(control, first, second);
    const char* name = ControlName(control);
    if (InAxisControlList(control) ? (LogOn(7) || LogOn(62)) : LogOn(62))
        LogF("%s: Ctrl=%d, Param1=%d, Param2=%d %s", InAxisControlList(control) ? "FS Axis Control Sent" : "FS Control Sent",
             static_cast<int>(control), first, second, name ? name : "");
    return 0;
}

struct InternalRequest {
    UINT message;
    Handler handler;
};

const InternalRequest InternalRequests[] = {
    {WM_CREATE, OnInternalCreate},
    {WM_CLOSE, OnInternalClose},
    {WM_DEVICECHANGE, OnDeviceChangeMessage},
    {WM_SIMMENU, OnSimMenu},
    {WM_PROCESSREQUEST64, OnProcessRequest64},
    {WM_PRESENCECHECK, OnPresenceCheck},
    {WM_PROCESSREQUEST64B, OnProcessRequest64B},
    {WM_JOYVALUES, OnJoyValues},
    {WM_SCANBUTTONS, OnScanButtons},
    {WM_SENDCONTROL, OnSendControl},
    {WM_SHOWMESSAGE, OnShowMessage},
    {WM_OFFSETSWRITTEN, OnOffsetsWritten},
    {WM_LUADISPLAY, OnLuaDisplay},
    {WM_FRAMEACTIONS, OnFrameActions},
    {WM_SIMTEXT, OnSimText},
    {WM_RESIMCONNECT, OnReSimConnect},
    {WM_LVARGET, OnLvarGet},
    {WM_LVARSET, OnLvarSet},
    {WM_LVARNAME, OnLvarName},
    {WM_LVARID, OnLvarId},
    {WM_RESCANTRAFFIC, OnRescanTraffic},
    {WM_LVARCREATE, OnLvarCreate},
    {WM_OPENEXTWINDOW, OnOpenExtWindow},
    {WM_HVARACTIVATE, OnHvarActivate},
    {WM_AUTOSAVENOW, OnAutoSaveNow},
    {WM_WASMRELOAD, OnWasmReload},
    {WM_GETINPUTEVENT, OnGetInputEvent},
    {WM_RESCANJOYSTICKS, OnRescanJoysticks},
    {WM_SENDCONTROL2, OnSendControl2},
    {WM_LVARSETBYID, OnLvarSetById},
    {WM_LUATIMER, OnPluginTimerRequest},
    {WM_LVARSRECEIVED, OnLvarsReceivedMessage},
    {WM_AXISRANGEEVENT, OnAxisRangeEvent},
    {WM_LUADISPLAYTIMER, OnDisplayTimerRequest},
};

// ---- "AVRXMAIN" -------------------------------------------------------------

void LogForegroundCulprit(const char* known, const char* unknown) {
    HWND foreground = GetForegroundWindow();
    if (!foreground) {
        WriteLogLine(unknown);
        return;
    }
    DWORD pid = 0;
    GetWindowThreadProcessId(foreground, &pid);
    if (pid == GetCurrentProcessId()) return;
    char path[MAX_PATH] = "";
    if (HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)) {
        DWORD size = sizeof path;
        if (!QueryFullProcessImageNameA(process, 0, path, &size)) path[0] = 0;
        CloseHandle(process);
    }
    const char* slash = strrchr(path, '\\');
    LogF(known, static_cast<int>(pid), slash ? slash + 1 : path);
}

// Keeps the simulator's text window in front while a prompt that waits for the
// user's key is shown.
void RunFocusKeeper() {
    if (!DisplayKindShown(4)) {
        FocusFirstUse = 0;
        return;
    }
    DWORD now = GetTickCount();
    if (!FocusFirstUse) FocusFirstUse = now;
    if (now - FocusFirstUse > 5000) return;
    HWND text = FindSimChildWindow("SimConnectWindow");
    if (text && IsWindowVisible(text)) {
        if (MoveSimTextWindow && now - FocusLastMove > 200) {
            if (NewInterceptTextMenuPos[3] < 300) NewInterceptTextMenuPos[3] = 300;
            const int* p = NewInterceptTextMenuPos;
            if (!SetWindowPos(text, HWND_BOTTOM, p[0], p[1], p[2], p[3], 0) && LogOn(9))
                LogF("Moving SimConnect Window failed! Error %08lX", GetLastError());
            Sleep(0);
            FocusLastMove = now;
        }
        SetFocus(text);
        SetForegroundWindow(text);
    } else if (SimWindowHandle) {
        SetFocus(SimWindowHandle);
        SetForegroundWindow(SimWindowHandle);
    }
}

// Throttle controls whose negative value is captured into 0x3410 while the
// no-reverse hold of the engine is set (0x32F8 bits 4-7).
void CaptureReverseThrottle(uint32_t control, int32_t value) {
    constexpr uint32_t Throttle1Set = 65820;
    if (control < Throttle1Set || control > Throttle1Set + 3) return;
    int engine = static_cast<int>(control - Throttle1Set);
    if ((OffsetReadImage[0x32F8] & (0x10 << engine)) && (value & 0x8000))
        PokeOffset<uint16_t>(0x3410, PeekOffset<uint16_t>(0x3410) | (0x10 << engine));
}

struct AxisRemap {
    uint32_t from, to;
};
const AxisRemap AxisRemaps[] = {{65694, 65762}, {65695, 65763}, {65696, 65764}, {65706, 65766}};

LRESULT OnAxisControl(WPARAM wParam, LPARAM lParam) {
    uint32_t control = static_cast<uint32_t>(wParam);
    int32_t value = static_cast<int32_t>(lParam);
    for (const AxisRemap& r : AxisRemaps)
        if (control == r.from) {
            control = r.to;
            value = -value;
        }
    if (CheckAxisDisconnect(control, value, value, 0, 0)) return 0;
    CaptureReverseThrottle(control, value);
    return 0;
}

LRESULT OnIpcCommand(HWND window, WPARAM wParam, LPARAM lParam) {
    if (wParam >= 0x20000 && !LogOn(8)) return 0;
    uint32_t low = wParam & 0xFFFF;
    if (low >= 0xF900 && low <= 0xF937) {
        uint16_t at = static_cast<uint16_t>(0x3210 + 4 * (wParam & 0xFF));
        uint32_t entry = PeekOffset<uint32_t>(at);
        if ((entry & 0xFF) == 0xFF) {
            PokeOffset<uint32_t>(at, entry | 0x01000000);
            if (entry & 0x20000) {
                uint16_t one = 1;
                WriteOffsets(0x0268, 2, &one, SourceInternal, false, false);
            }
        }
    }
    if (CheckControlBlocked(static_cast<uint32_t>(wParam), lParam)) return 0;
    if (fInOptions || CalibrationPageBusy()) return 0;
    if (wParam >= 64000 && wParam <= 64998) return SendCustomAxisControl(wParam, lParam);
    return DefWindowProcA(window, WM_COMMAND, wParam, lParam);
}

LRESULT OnIpcClose(HWND window, WPARAM wParam, LPARAM lParam) {
    SavePreviousFlightOnClose();
    WriteLogLine("=== Closing session: waiting for Stop to be called ...");
    TerminateWorkerThreads();
    return DefWindowProcA(window, WM_CLOSE, wParam, lParam);
}

bool RegisterMessageClass(HINSTANCE instance, const char* name, WNDPROC procedure) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = procedure;
    wc.hInstance = instance;
    wc.lpszClassName = name;
    return RegisterClassExA(&wc) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

LRESULT CALLBACK InternalWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (InStopSequence) return 0;
    if (IsIpcMessage(message)) return ProcessRequest(wParam, lParam, SourceInProcess);
    for (const InternalRequest& r : InternalRequests)
        if (r.message == message) return r.handler(window, wParam, lParam);
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK IpcWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    RunFocusKeeper();
    if (IsIpcMessage(message)) return ProcessRequest(wParam, lParam, SourceWindowClient);
    switch (message) {
    case WM_ACTIVATE:
        if (LOWORD(wParam) == 0 && LogOn(4))
            LogForegroundCulprit("Deactivated for PID=%d, \"%s\"", "Deactivated: culprit unknown");
        return DefWindowProcA(window, message, wParam, lParam);
    case WM_KILLFOCUS:
        if (LogOn(4)) LogForegroundCulprit("Lost focus to PID=%d, \"%s\"", "Focus lost: culprit unknown");
        return DefWindowProcA(window, message, wParam, lParam);
    case WM_CLOSE:
        return OnIpcClose(window, wParam, lParam);
    case WM_COMMAND:
        return OnIpcCommand(window, wParam, lParam);
    case WM_AXISCONTROLRAW:
        CaptureReverseThrottle(static_cast<uint32_t>(wParam), static_cast<int32_t>(lParam));
        return 0;
    case WM_AXISCONTROL:
        return OnAxisControl(wParam, lParam);
    case WM_CONTROL:
        if (wParam < 0x10000) {
            // Legacy controls wait while an options dialog edits the settings they use.
            if (!fInOptions) DispatchControl(static_cast<uint32_t>(wParam), static_cast<int32_t>(lParam), 0.0, 0, 0, 0);
            return 0;
        }
        return OnIpcCommand(window, wParam, lParam);
    case WM_PLAYSOUND:
        return PlayPluginSound(wParam, lParam);
    }
    LRESULT result = HandleInputMessage(window, message, wParam, lParam);
    return result < 0 ? DefWindowProcA(window, message, wParam, lParam) : result;
}

bool CreateIpcWindows(HINSTANCE instance) {
    if (!RegisterMessageClass(instance, "AVRXMAIN", IpcWindowProc)) return false;
    IpcWindowHandle = CreateWindowExA(0, "AVRXMAIN", "AVRXMAIN", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (!RegisterMessageClass(instance, "AVRXINTERNAL", InternalWindowProc)) return false;
    InternalWindowHandle =
        CreateWindowExA(0, "AVRXINTERNAL", "AVRXinternal", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    return IpcWindowHandle && InternalWindowHandle;
}

bool PostSimMenuRequest(const void* data, uint32_t size) {
    if (!MemoryReadable(data, size)) return false;
    return PostCopy(WM_SIMMENU, data, size, size);
}

bool PostLuaDisplayRequest(const char* text, uint32_t display) {
    if (!text) return false;
    return PostCopy(WM_LUADISPLAY, text, static_cast<uint32_t>(strlen(text) + 1), display);
}

bool SendSimMenuRequest(const void* data, uint32_t size) {
    if (!MemoryReadable(data, size)) return false;
    return SendCopy(WM_SIMMENU, data, size, size);
}

bool SendLuaDisplayRequest(const char* text, uint32_t display) {
    if (!text) return false;
    return SendCopy(WM_LUADISPLAY, text, static_cast<uint32_t>(strlen(text) + 1), display);
}

bool PostSimTextRequest(const char* text, int32_t mode) {
    if (!text) return InternalWindowHandle && PostMessageA(InternalWindowHandle, WM_SIMTEXT, 0, mode);
    return PostCopy(WM_SIMTEXT, text, static_cast<uint32_t>(strlen(text) + 1), mode);
}

int FoldPromptText(const char* text, char out[1024]) {
    memset(out, 0, 1024);
    int n = 0;
    for (int i = 0; text && text[i] && n < 1023; i++) {
        char c = text[i];
        if (c == '\r') {
            if (text[i + 1] == '\n') continue;
            c = '\n';
        }
        out[n++] = c;
    }
    auto blank = [](char c) { return static_cast<unsigned char>(c) < '!'; };
    if (n < 3 && blank(out[0]) && blank(out[2])) {
        out[0] = out[1] = 0;
        n = 0;
    }
    return n;
}
