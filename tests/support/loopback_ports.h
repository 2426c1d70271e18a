// Loopback ports for tests that make a plug-in or client listen.
#pragma once
#include <winsock2.h>

// True when a socket of this type can bind the loopback port now.
bool LoopbackPortFree(u_short port, int type = SOCK_STREAM);
// A loopback TCP port nothing is bound to at this moment, 0 when none is had.
int FreeLoopbackPort();
