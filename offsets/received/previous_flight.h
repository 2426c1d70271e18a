// The "Previous Flight" save: once per run, whichever comes first of the user's
// Exit of the simulator, the simulator's EXIT control and closing the program.
#pragma once

// Saves now, logging the outcome; the caller has checked and cleared the switch.
void SavePreviousFlightNow();
// On closing: saves when the switch still allows it.
void SavePreviousFlightOnClose();
// When the simulator is told to exit: saves when connected and still allowed.
void SavePreviousFlightOnExit();
