#include "offsets/simvar_log.h"

void LogSimVarWrite(int32_t, uint32_t, uint32_t, const void*) {}
void LogSimVarReceived(int32_t, const void*, uint32_t, bool) {}
void LogSimConnectException(const void*, const char*) {}
int IsMonitoredSimVarRow(int32_t) { return 0; }
const char* SimConnectExceptionName(uint32_t) { return "????"; }
