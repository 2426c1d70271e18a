// Our pipe layer's entry points (simconnect.cpp), one per call of sc_calls.h;
// the seam (sim_library.cpp) puts them in its table when no simulator library
// is used.
#pragma once
#include "simconnect/sc_calls.h"
#include "simconnect/simconnect.h"

#define SC_LAYER_DECLARE(name, need, params, args) HRESULT ScLayer_##name params;
SC_CALL_LIST(SC_LAYER_DECLARE)
#undef SC_LAYER_DECLARE
