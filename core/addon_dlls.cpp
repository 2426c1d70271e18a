#include "core/addon_dlls.h"

// Seam: driver and add-on DLL loading is not built yet; nothing is loaded.
void LoadDriverDlls() {}
