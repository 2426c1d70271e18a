// A connection whose pipe the simulator's side broke: CallDispatch answers
// 0xC00000B0 and nothing more will ever arrive on it. The main link is mended
// through the reconnect path; the AI link is opened again beside it. A link
// that ended with the simulator's Quit message is left to the quit handling
// and the window monitor.
#pragma once
#include <windows.h>

// Hands the waiting messages of the main (ai false) or the AI connection `h`
// to its dispatcher and mends the link when its pipe is gone. Returns
// CallDispatch's result.
HRESULT DispatchSimLink(bool ai, HANDLE h);

// Reconnect requests posted for a connection being replaced (failed sends, a
// stall seen again) are answered by the reconnect under way: one reconnect,
// not one per request. GUI thread.
void DropPendingReconnects();
