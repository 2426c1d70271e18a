#include "wasm/client/wapi_seams.h"

// Seam: does what GPS output does with nothing configured.
void WapiOpenGpsOutputs() {}
