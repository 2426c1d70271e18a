#include "offsets/sim_frames.h"

uint32_t FlyingPeriodTick;
double FlyingFrameSum, FlyingTimeSum;
double RunFrameSum, RunTimeSum;
uint32_t LastFrameTick;
uint32_t StartEverythingTick;
uint32_t LastAiDataTick;
uint32_t FlightSavedTick;
double FrameRateAverage;
uint8_t SquawkBoxReceivedMode = 255;
int SquawkBoxAreaState = -1;

void OnFrameMessage(const void*, uint32_t) {}
void OnFrameEvent() {}
void OperateFrameRateRegularActions() {}
void OnSixHzEvent() {}
void SquawkBoxExchange() {}
void OnOneSecondEvent() {}
