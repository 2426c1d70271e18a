// Response-curve images of the calibration axes.
#pragma once

void PrepareSlopeBitmaps();
