#include "controls/slope_curves.h"

#include "controls/calibration/axis_calibration.h"

// The curve images belong to the calibration page; the curves themselves are
// needed from the start.
void PrepareSlopeBitmaps() { BuildSlopeCurves(); }
