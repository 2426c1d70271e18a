#include "wasm/input_events.h"

#include "core/log.h"
#include "offsets/simlink/sim_connection.h"
#include "offsets/simlink/sim_dispatch.h"

// Seam: the input event list arrives with the WASM client; until then it is empty.
bool InputEventListEmpty() { return true; }

int32_t FindInputEvent(const char*) { return -1; }

void ExecuteInputEvent(uint32_t number, double value) {
    if (number == 0) {
        WriteLogLine("**** Cannot execute empty Input Event");
        return;
    }
    // A number from a client or an old assignment may point past the list the
    // simulator gave for this aircraft.
    if (number > InputEventTableCount) {
        LogF("**** Cannot execute Input Event %u: only %u input events are known", unsigned(number),
             unsigned(InputEventTableCount));
        return;
    }
    const InputEventRecord& r = InputEventTable[number - 1];
    if (LogOn(62)) LogF("Executing InputEvent '%s' [%u] with parameter %lf", r.name, unsigned(number), value);
    SimSendLock lock;
    if (SimConnectHandle) SimConnect_SetInputEvent(SimConnectHandle, r.hash, 8, &value);
}
