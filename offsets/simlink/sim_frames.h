// The simulator's "Frame", "6Hz" and "1sec" events: frame-rate figures and
// the per-frame actions, the SquawkBox exchange, and the once-a-second work
// (start everything, stall watchdogs, AI scanning, nearest airports).
#pragma once
#include <cstdint>

// Flying period: TickNow of its start or latest frame (0 while none runs) and
// its sums (frames x ms and ms), reset at each SimStart.
extern uint32_t FlyingPeriodTick;
extern double FlyingFrameSum, FlyingTimeSum;
extern double RunFrameSum, RunTimeSum;
extern uint32_t LastFrameTick;
extern uint32_t StartEverythingTick;
extern uint32_t LastAiDataTick;
extern uint32_t FlightSavedTick;
extern double FrameRateAverage;    // fps, from the last 12 frames
extern uint8_t SquawkBoxReceivedMode;   // R, 255 none
extern int SquawkBoxAreaState;          // -1 set-up needed, 1 set up, 0 not used (SB4support off or failed)

// Frame-rate ring A (the average above) and its running count; ring B and the
// LAN server's frame figure and send interval (ms) derived from it.
constexpr int FrameRingASize = 12;
constexpr int FrameRingBSize = 16;
extern float FrameRingA[FrameRingASize];
extern uint32_t FrameRingACount;
extern uint32_t LanFrameFigure;
extern int LanFrameInterval;
extern double FrameRateAverage75;  // kept for the AI code
extern float SimulationRate;       // from the last frame message
// Set by the heartbeat's first state probe of a connection; the event-stall
// check waits for it. The connection's end clears it.
extern bool EventWatchdogArmed;

// Kind 7: the frame message (event data at 20, simulation rate at 28).
void OnFrameMessage(const void* message, uint32_t size);
void OnFrameEvent();
void OperateFrameRateRegularActions();
void OnSixHzEvent();
void SquawkBoxExchange();
void OnOneSecondEvent();
