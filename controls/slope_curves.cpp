#include "controls/slope_curves.h"

#include <cstdlib>
#include <cstring>

#include "controls/calibration/axis_calibration.h"
#include "controls/calibration/calibration.h"
#include "core/window/tray.h"

HBITMAP SlopeImages[SlopeImagePairs][2];
SyncCaptureState SyncCapture;

namespace {

constexpr int RowBytes = SlopeImageSize / 8;

struct MonoBitmap {
    BITMAPINFOHEADER header;
    RGBQUAD colours[2];
};

// A white 128 x 128 one-bit image, rows top-down; null when it cannot be made.
HBITMAP NewImage(uint8_t** bits) {
    MonoBitmap info = {};
    info.header.biSize = sizeof info.header;
    info.header.biWidth = SlopeImageSize;
    info.header.biHeight = -SlopeImageSize;
    info.header.biPlanes = 1;
    info.header.biBitCount = 1;
    info.header.biCompression = BI_RGB;
    info.colours[1] = {255, 255, 255, 0};
    void* pixels = nullptr;
    HBITMAP image = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (!image || !pixels) {
        if (image) DeleteObject(image);
        return nullptr;
    }
    *bits = static_cast<uint8_t*>(pixels);
    memset(*bits, 0xFF, RowBytes * SlopeImageSize);
    return image;
}

void Plot(uint8_t* bits, int x, int y) {
    if (!bits || x < 0 || y < 0 || x >= SlopeImageSize || y >= SlopeImageSize) return;
    bits[y * RowBytes + x / 8] &= uint8_t(~(0x80 >> (x & 7)));
}

// Draws curve (128 entries of 0..127) into the pair; the second image shows
// it above the centre and the straight diagonal below.
void DrawPair(int pair, const uint8_t* curve, bool secondOnly) {
    uint8_t* first = nullptr;
    uint8_t* second = nullptr;
    if (!secondOnly) SlopeImages[pair][0] = NewImage(&first);
    SlopeImages[pair][1] = NewImage(&second);
    for (int x = 0; x < SlopeImageSize; x++) {
        int y = curve ? curve[x] & 127 : x;
        Plot(first, x, 127 - y);
        if (secondOnly || x >= 64) Plot(second, x, 127 - y);
        else Plot(second, x, 127 - x);
    }
    if (!secondOnly) GdiFlush();
}

}  // namespace

int SlopeImageIndex(int32_t slope) {
    if (slope >= 16) return slope + 16 < SlopeImagePairs ? slope + 16 : 0;
    if (slope < 0) return slope >= -15 ? 15 - slope : 0;
    return slope;
}

void FreeSlopeBitmaps(int row) {
    for (int pair = row ? row : 0; pair < (row ? row + 1 : SlopeImagePairs); pair++) {
        if (pair < 0 || pair >= SlopeImagePairs) return;
        for (HBITMAP& image : SlopeImages[pair]) {
            if (image) DeleteObject(image);
            image = nullptr;
        }
    }
}

void BuildSlopeCurves(int row, int count, const uint8_t* pairs) {
    if (row == 0) {
        FreeSlopeBitmaps(0);
        BuildSlopeCurves();
        DrawPair(0, nullptr, false);
        for (int n = 1; n <= 15; n++) {
            DrawPair(n, ResponseCurveTable[n - 1], false);
            DrawPair(15 + n, ResponseCurveTable[14 + n], false);
        }
        return;
    }
    if (row < 32 || row > 40) return;
    int curve = row - 32;
    if (count < 0) count = 0;
    if (count > 63) count = 63;
    SyncCurve& source = SyncCurveSource[curve];
    source.count = count;
    memset(source.pairs, 0, sizeof source.pairs);
    if (pairs && count) memcpy(source.pairs, pairs, size_t(count) * 2);
    BuildSyncCurve(curve);
    FreeSlopeBitmaps(row);
    DrawPair(row, ResponseCurveTable[row], true);
}

void ClearSyncCapture() { memset(SyncCapture.count, 0, sizeof SyncCapture.count); }

int InsertSyncPair(uint8_t* pairs, int count, uint8_t in, uint8_t out) {
    int at = 0;
    while (at < count && pairs[at * 2] < in && abs(int(pairs[at * 2]) - in) > 2) at++;
    if (at < count && abs(int(pairs[at * 2]) - in) <= 2) {
        pairs[at * 2] = in;
        pairs[at * 2 + 1] = out;
    } else {
        if (count >= 63) return count;
        memmove(pairs + (at + 1) * 2, pairs + at * 2, size_t(count - at) * 2);
        pairs[at * 2] = in;
        pairs[at * 2 + 1] = out;
        count++;
    }
    if (at > 0) {
        for (int k = 0; k < at; k++)
            if (pairs[k * 2 + 1] > out) pairs[k * 2 + 1] = out;
        for (int k = at + 1; k < count; k++)
            if (pairs[k * 2 + 1] < out) pairs[k * 2 + 1] = out;
    }
    return count;
}

void CaptureSyncPosition(int page, HWND owner) {
    if (page < 2 || page > 4) return;
    int lever1 = 4 * page;
    bool any = false;
    for (int e = 1; e <= 3; e++) any = any || Calibrated(lever1 + e);
    if (!Calibrated(lever1) || !any) {
        MessageBeep(MB_ICONEXCLAMATION);
        return;
    }
    int firstCurve = 3 * (page - 2);
    if (!SyncCapture.count[0] && !SyncCapture.count[1] && !SyncCapture.count[2]) {
        memset(SyncCapture.pairs, 0, sizeof SyncCapture.pairs);
        bool existing = false;
        for (int e = 1; e <= 3; e++)
            existing = existing || (Calibrated(lever1 + e) && Calibration[lever1 + e].slope == 16 + firstCurve + e - 1);
        if (existing) {
            int answer = CenteredMessageBox(owner, "Sync settings already exist: should these be replaced?",
                                            "TAVRIX axis sychronisation", MB_YESNOCANCEL | MB_ICONQUESTION);
            if (answer == IDCANCEL) return;
            if (answer == IDNO) {
                for (int e = 0; e < 3; e++) {
                    const SyncCurve& s = SyncCurveSource[firstCurve + e];
                    SyncCapture.count[e] = s.count < 0 ? 0 : s.count > 63 ? 63 : s.count;
                    memcpy(SyncCapture.pairs[e], s.pairs, size_t(SyncCapture.count[e]) * 2);
                }
            } else {
                for (int e = 1; e <= 3; e++) Calibration[lever1 + e].slope = 0;
                ClearSyncCapture();
            }
        }
    }
    const CalibrationAxisInfo& one = CalibrationAxisTable[lever1];
    bool nrz = (Calibration[lever1].flags & CalFlagNoReverseZone) != 0;
    int64_t base = nrz ? 0 : one.outMin;
    int64_t span = one.outMax - base;
    if (span <= 0) return;
    auto Halved = [&](int64_t c) { return nrz && CalOptions.useAxisControlsForNrz ? (c + 16384) / 2 : c; };
    int64_t m = ((Halved(Calibration[lever1].lastCalibrated) - base) * 128 + span / 2) / span;
    if (m < 0) m = 0;
    if (m > 127) m = 127;
    for (int e = 1; e <= 3; e++) {
        int lever = lever1 + e;
        if (!Calibrated(lever)) continue;
        int64_t c = Halved(Calibration[lever].lastCalibrated);
        if (c < 1) continue;
        int64_t x = (span / 2 + (c - base) * 128) / span;
        if (x > 127) x = 127;
        if (x < 0) x = 0;
        int k = e - 1, curve = firstCurve + k;
        SyncCapture.count[k] = InsertSyncPair(SyncCapture.pairs[k], SyncCapture.count[k], uint8_t(x), uint8_t(m));
        Calibration[lever].slope = 16 + curve;
        BuildSlopeCurves(32 + curve, SyncCapture.count[k], SyncCapture.pairs[k]);
    }
}
