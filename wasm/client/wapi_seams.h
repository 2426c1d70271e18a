// What the WASM interface calls of features that are not built yet: GPS output.
#pragma once

// Opens the configured GPS outputs that are not open yet.
void WapiOpenGpsOutputs();
