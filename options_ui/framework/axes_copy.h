// The axes and calibration sheet's part of the options working copy: the axis
// assignment table and masks, the calibration settings, and what OK writes.
#pragma once

extern int AxesPageChanged;        // the Axes page switched aircraft or profile section
extern int SpecificCalibration;    // the calibration is aircraft or profile specific

void PrepareAxesCopy();
void RestoreAxesCopy();
// After the sheet: writes [Axes] and [JoystickCalibration] (or their specific
// sections) only when they changed; profileChanged forces both.
void SaveAxesChanges(bool profileChanged);
// The reload commands of the pages: what was just read is no change.
void RetakeAxesAssignmentsCopy();
// True when assignments or calibration differ from the copy.
bool AxesCopyDiffers();
