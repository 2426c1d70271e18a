// Extra data for LAN clients: GPS sentences (channel 1) and remote PFC data
// (channel 2) go to the clients whose capability byte asks for the channel.
#pragma once
#include <cstdint>

extern "C" __declspec(dllexport) void ExSendExtraData(uint32_t channel, const void* data, uint32_t size);
