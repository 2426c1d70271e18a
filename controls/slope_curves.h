// Response-curve images of the calibration axes and the Sync Pos capture of
// the calibration page: the curves themselves live in ResponseCurveTable.
#pragma once
#include <windows.h>

#include <cstdint>

constexpr int SlopeImagePairs = 41;
constexpr int SlopeImageSize = 128;   // pixels each way, one bit per pixel

// Pair index: 0 straight line, 1-15 slopes 1-15, 16-30 slopes -1..-15, 32-40
// the synchronisation curves 0-8. [1]: the curve above the centre only.
extern HBITMAP SlopeImages[SlopeImagePairs][2];

// row 0: every response curve and its images (start-up); row 32-40: the
// synchronisation curve row - 32 from count (in, out) pairs and its image.
void BuildSlopeCurves(int row, int count, const uint8_t* pairs);
// Deletes the images of a row; row 0 deletes all.
void FreeSlopeBitmaps(int row);
// The pair index the preview of a slope (or 16 + curve) shows.
int SlopeImageIndex(int32_t slope);

// The working pair lists of the page's three levers while a capture goes on.
struct SyncCaptureState {
    uint8_t pairs[3][126];
    int count[3];
};
extern SyncCaptureState SyncCapture;
void ClearSyncCapture();
// Sync Pos on calibration page 2, 3 or 4 (0-based). Beeps when no lever can
// be captured; owner is the message box's owner.
void CaptureSyncPosition(int page, HWND owner);
// Inserts (in, out) into a lever's sorted list of count pairs: an in within 2
// is replaced, outs kept monotonic. Returns the new count (at most 63).
int InsertSyncPair(uint8_t* pairs, int count, uint8_t in, uint8_t out);
