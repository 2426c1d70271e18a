#include "offsets/simlink/link_loss.h"

#include <cstdio>

#include "controls/control_send.h"
#include "core/log.h"
#include "core/settings/options.h"
#include "offsets/ipc/ipc_windows.h"
#include "offsets/simlink/sim_connection.h"
#include "offsets/simlink/sim_dispatch.h"

namespace {

// The connections on which the simulator said goodbye (kind 3): their end is
// the simulator's own, not a broken link.
HANDLE QuitHandles[2];

struct Dispatching {
    bool ai;
    HANDLE h;
};

void CALLBACK NoteQuitThenDispatch(SIMCONNECT_RECV* message, DWORD size, void* context) {
    auto* d = static_cast<Dispatching*>(context);
    if (message->dwID == SIMCONNECT_RECV_ID_QUIT) QuitHandles[d->ai] = d->h;
    (d->ai ? ProcessAiConnectionMessage : ProcessSimConnectMessage)(message, size, nullptr);
}

void MendMainLink(HRESULT result) {
    {
        SimSendLock lock;   // no sender is inside a transmission from here on
        SimConnectReady = false;
    }
    KillSimConnectWatchdog();
    ClearTransmitErrorCount();
    DropPendingReconnects();
    char reason[160];
    snprintf(reason, sizeof reason,
             "**** Main SimConnect connection lost (CallDispatch returned 0x%08X): Re-connecting now...",
             unsigned(result));
    ReSimConnect(reason);   // a refused reopen is left to the connect timer's retries
}

void MendAiLink(HANDLE h, HRESULT result) {
    bool quit = h == QuitHandles[1];
    bool mainUp = SimConnectConnected() && !quit && SimConnectHandle != QuitHandles[0];
    LogF("**** AI traffic SimConnect connection lost (CallDispatch returned 0x%08X): %s", unsigned(result),
         mainUp ? "re-opening it now..." : "re-opening it with the main connection...");
    CloseAiConnection();
    if (!mainUp) return;
    // A simulator gone altogether takes the main link too: let that show (and
    // be mended, which opens this one as well) before opening this one alone.
    DispatchSimLink(false, SimConnectHandle);
    if (!SimConnectConnected() || AiSimConnectHandle) return;
    // Opening clears the ready flag, which belongs to the main connection.
    bool registered = SimConnectReady;
    OpenAiConnection();
    if (!registered) return;   // the registration still to come subscribes it
    SubscribeAiObjectEvents();
    SimConnectReady = true;
}

}  // namespace

void DropPendingReconnects() {
    if (!InternalWindowHandle) return;
    MSG m;
    while (PeekMessageA(&m, InternalWindowHandle, WM_RESIMCONNECT, WM_RESIMCONNECT, PM_REMOVE | PM_QS_POSTMESSAGE)) {
    }
}

HRESULT DispatchSimLink(bool ai, HANDLE h) {
    if (!h) return S_OK;
    Dispatching d{ai, h};
    HRESULT hr = SimConnect_CallDispatch(h, NoteQuitThenDispatch, &d);
    // Closed meanwhile (a callback reconnected or disconnected): nothing to mend.
    if (hr != SC_RESULT_PIPE_GONE || SimConnectEnding || h != (ai ? AiSimConnectHandle : SimConnectHandle)) return hr;
    if (ai)
        MendAiLink(h, hr);
    else if (h != QuitHandles[0])
        MendMainLink(hr);
    return hr;
}
