#include "offsets/received/previous_flight.h"

#include "core/log.h"
#include "core/settings/options.h"
#include "core/timers/ticks.h"
#include "offsets/simlink/sim_connection.h"
#include "offsets/simlink/sim_frames.h"

namespace {

// Takes the one save of this run; false when it was taken already.
bool TakeSave() {
    if (!SavePreviousFlight) return false;
    SavePreviousFlight = false;
    return true;
}

}  // namespace

void SavePreviousFlightNow() {
    FlightSavedTick = TickNow ? TickNow : 1;
    bool saved = false;
    {
        SimSendLock lock;
        saved = SimConnectHandle &&
                SUCCEEDED(SimConnect_FlightSave(SimConnectHandle, "Previous Flight", "Previous Flight", "Saved by TAVRIX7", 0));
    }
    if (LogOn(6))
        WriteLogLine(saved ? "Autosave: saved \"Previous Flight\"" : "Autosave: *** \"Previous Flight\" not saved ***");
}

void SavePreviousFlightOnClose() {
    if (TakeSave()) SavePreviousFlightNow();
}

void SavePreviousFlightOnExit() {
    if (SimConnectConnected() && TakeSave()) SavePreviousFlightNow();
}
