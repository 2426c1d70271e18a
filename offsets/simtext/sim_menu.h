// Answers from menus inside the simulator: the program's own menu entries
// (client events 14, 15, 16, 25) and the text menus a client put up at 0x5100.
#pragma once
#include <cstdint>

extern int dwMenuEvent;   // the menu event being handled, 0 when none

// One of the program's own simulator menu entries (and the axes commands, with 15).
void OnSimMenuEvent(uint32_t event);
// The simulator's result for the menu of event 0xFADE1818.
void OnSimMenuAnswer(uint32_t result);
// The code a result leaves at 0x5101; -1 when nothing is stored.
int MenuAnswerCode(uint32_t result);
