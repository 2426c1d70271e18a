#include "options_ui/calibration/slope_dialog.h"

#include <cstdio>

#include "controls/calibration/calibration.h"
#include "controls/slope_curves.h"
#include "core/window/main_window.h"
#include "offsets/ipc/offset_images.h"
#include "options_ui/framework/options_dialogs.h"

namespace {

int SlopeAxis;
int32_t Working;
HBITMAP Preview;

bool SyncShown() { return Working >= 16; }

// The byte a client reads the slope of the four primary axes from.
int SlopeOffset(int axis) {
    switch (axis) {
    case AxAileron: return 0x08A2;
    case AxElevator: return 0x08A3;
    case AxRudder: return 0x08A4;
    case AxSteeringTiller: return 0x08A5;
    }
    return 0;
}

void ShowPreview(HWND d) {
    HWND picture = GetDlgItem(d, 4075);
    RECT r;
    GetClientRect(picture, &r);
    int w = r.right > 0 ? r.right : SlopeImageSize, h = r.bottom > 0 ? r.bottom : SlopeImageSize;
    HDC screen = GetDC(picture);
    if (!Preview) Preview = CreateCompatibleBitmap(screen, w, h);
    bool range = CalibrationAxisTable[SlopeAxis].kind == CalRange;
    bool second = SyncShown() || (SlopeAxis < 16 && CalibrationAxisTable[SlopeAxis].kind != CalCentred);
    HBITMAP image = SlopeImages[SlopeImageIndex(Working)][second ? 1 : 0];
    HDC to = CreateCompatibleDC(screen), from = CreateCompatibleDC(screen);
    HGDIOBJ oldTo = SelectObject(to, Preview);
    PatBlt(to, 0, 0, w, h, WHITENESS);
    if (image) {
        HGDIOBJ oldFrom = SelectObject(from, image);
        int half = SlopeImageSize / 2;
        if (range && !SyncShown()) StretchBlt(to, 0, 0, w, h, from, half, 0, half, half, SRCCOPY);
        else StretchBlt(to, 0, 0, w, h, from, 0, 0, SlopeImageSize, SlopeImageSize, SRCCOPY);
        SelectObject(from, oldFrom);
    }
    SelectObject(to, oldTo);
    DeleteDC(to);
    DeleteDC(from);
    ReleaseDC(picture, screen);
    SendMessageA(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(Preview));
    if (!SyncShown()) {
        SetScrollPos(GetDlgItem(d, 4076), SB_CTL, Working, TRUE);
        char t[8];
        snprintf(t, sizeof t, "%d", Working);
        SetDlgItemTextA(d, 4605, t);
    }
}

void End(HWND d) {
    if (Preview) DeleteObject(Preview);
    Preview = nullptr;
    EndDialog(d, 0);
}

void StoreSlope(int32_t slope) {
    Calibration[SlopeAxis].slope = slope;
    if (int at = SlopeOffset(SlopeAxis)) PokeOffset<uint8_t>(uint16_t(at), uint8_t(slope >= -15 && slope <= 15 ? slope : 0));
}

}  // namespace

int CalibrationAxisTitleId(int i) { return i < 24 ? 27 + i : i < 28 ? 50 + i : i < 32 ? 88 + i : i < 40 ? 100 + i : 101 + i; }

int32_t ScrolledSlope(int32_t slope, int code, int position) {
    switch (code) {
    case SB_LINEUP: case SB_PAGEUP: slope--; break;
    case SB_LINEDOWN: case SB_PAGEDOWN: slope++; break;
    case SB_THUMBPOSITION: case SB_THUMBTRACK: slope = position; break;
    case SB_TOP: slope = -15; break;
    case SB_BOTTOM: slope = 15; break;
    default: break;
    }
    return slope < -15 ? -15 : slope > 15 ? 15 : slope;
}

INT_PTR CALLBACK SlopeDialogProc(HWND d, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: {
        CentreDialog(d);
        Working = Calibration[SlopeAxis].slope;
        char title[64] = "";
        LoadStringA(ProgramInstance, UINT(CalibrationAxisTitleId(SlopeAxis)), title, sizeof title);
        SetDlgItemTextA(d, 4498, title);
        SetScrollRange(GetDlgItem(d, 4076), SB_CTL, -15, 15, FALSE);
        bool sync = SyncShown();
        ShowWindow(GetDlgItem(d, 4076), sync ? SW_HIDE : SW_SHOW);
        ShowWindow(GetDlgItem(d, 5077), sync ? SW_HIDE : SW_SHOW);
        ShowWindow(GetDlgItem(d, 5078), sync ? SW_SHOW : SW_HIDE);
        if (sync) {
            SetDlgItemTextA(d, 4605, "Sync");
            SetDlgItemTextA(d, IDCANCEL, "Remove");
        }
        ShowPreview(d);
        return TRUE;
    }
    case WM_VSCROLL:
        if (SyncShown()) return TRUE;
        Working = ScrolledSlope(Working, LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
        ShowPreview(d);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            StoreSlope(Working);
            End(d);
        } else if (LOWORD(wParam) == IDCANCEL) {
            if (SyncShown()) {
                StoreSlope(0);
                ClearSyncCapture();
            }
            End(d);
        }
        return TRUE;
    case WM_CLOSE:
        End(d);
        return TRUE;
    }
    return FALSE;
}

void ShowSlopeDialog(HWND owner, int axis) {
    if (axis < 0 || axis >= CalibrationAxes) return;
    SlopeAxis = axis;
    DialogBoxParamA(ProgramInstance, MAKEINTRESOURCEA(128), owner, SlopeDialogProc, 0);
}
