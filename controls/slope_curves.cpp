#include "controls/slope_curves.h"

// Seam: the calibration pages and their curve images are not built yet.
void PrepareSlopeBitmaps() {}
