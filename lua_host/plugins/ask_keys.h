// Typed input for a plug-in's ipc.ask prompt.
#pragma once
#include <cstdint>

// 0 nobody, 1 a prompt of another feature, NOT slot while a plug-in asks.
extern volatile int32_t KeyInputOwner;

void LuaAskKeyInput(uint32_t character, int32_t editingKey);
void EndLuaAsk(int32_t slot);
