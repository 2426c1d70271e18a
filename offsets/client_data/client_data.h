// The cockpit and CDU data that PMDG's 737 and 777 publish as SimConnect
// client data, copied into fixed offsets over a connection of each family's
// own, pumped by one dispatch thread.
#pragma once
#include <windows.h>

#include "simconnect/simconnect.h"

// Opens and subscribes each family that is enabled (setting Yes, or Auto and
// `name`, the loaded aircraft, is theirs) and not yet subscribed. Called with
// no name by the heartbeat and with the aircraft's name when one is loaded.
void SetupPMDGclientdata(const char* name);
// A new aircraft title: a family's open connection closes when the title is
// no longer theirs ("PMDG" and "737" or "777").
void ClosePMDGForTitle(const char* title);
// Every reconnect and the stop: the thread is stopped (waited for, bounded)
// and both connections closed.
void ClosePMDGConnections();
bool PMDGConnectionOpen(int family);   // 737 or 777

// The dispatch procedures: copy a client data record into its offsets.
void CALLBACK PMDG737Dispatch(SIMCONNECT_RECV* data, DWORD size, void* context);
void CALLBACK PMDG777Dispatch(SIMCONNECT_RECV* data, DWORD size, void* context);
