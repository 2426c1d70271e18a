#include "dialog_layout.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "test_support.h"

namespace {

struct Child {
    HWND window;
    RECT rect;
    int id;
    bool group;
};

BOOL CALLBACK Collect(HWND window, LPARAM context) {
    auto* out = reinterpret_cast<std::vector<Child>*>(context);
    if (!IsWindowVisible(window)) return TRUE;
    char cls[32] = {};
    GetClassNameA(window, cls, sizeof cls);
    LONG style = GetWindowLongA(window, GWL_STYLE);
    bool group = lstrcmpiA(cls, "Button") == 0 && (style & 0xF) == BS_GROUPBOX;
    Child c{window, {}, GetDlgCtrlID(window), group};
    GetWindowRect(window, &c.rect);
    // A combo box counts at its closed height, whatever room its list has.
    COMBOBOXINFO combo{};
    combo.cbSize = sizeof combo;
    if (lstrcmpiA(cls, "ComboBox") == 0 && GetComboBoxInfo(window, &combo))
        c.rect.bottom = c.rect.top + (combo.rcItem.bottom - combo.rcItem.top) + 6;
    out->push_back(c);
    return TRUE;
}

std::string Name(const Child& c) {
    char cls[32] = {}, text[64] = {};
    GetClassNameA(c.window, cls, sizeof cls);
    GetWindowTextA(c.window, text, sizeof text);
    char line[160];
    snprintf(line, sizeof line, "%s %d \"%s\"", cls, c.id, text);
    return line;
}

// How a control draws its caption: the room left for the text beside the
// parts it draws itself, and whether long text wraps onto further lines.
// Controls whose text is data (edits, lists) or a picture have no entry.
struct CaptionRoom {
    bool drawn;
    int besides;   // pixels of the width that are not the text's
    bool wraps;
};

CaptionRoom RoomFor(HWND window) {
    char cls[32] = {};
    GetClassNameA(window, cls, sizeof cls);
    LONG style = GetWindowLongA(window, GWL_STYLE);
    if (lstrcmpiA(cls, "Static") == 0) {
        switch (style & SS_TYPEMASK) {
        case SS_LEFT: case SS_CENTER: case SS_RIGHT: return {true, 0, true};
        case SS_LEFTNOWORDWRAP: case SS_SIMPLE: return {true, 0, false};
        default: return {false, 0, false};
        }
    }
    if (lstrcmpiA(cls, "Button") != 0 || (style & (BS_BITMAP | BS_ICON))) return {false, 0, false};
    bool multi = (style & BS_MULTILINE) != 0;
    switch (style & 0xF) {
    case BS_PUSHBUTTON: case BS_DEFPUSHBUTTON: return {true, 4, multi};
    case BS_GROUPBOX: return {true, 14, false};
    case BS_CHECKBOX: case BS_AUTOCHECKBOX: case BS_3STATE: case BS_AUTO3STATE:
    case BS_RADIOBUTTON: case BS_AUTORADIOBUTTON:
        return {true, (style & BS_PUSHLIKE) ? 4 : GetSystemMetrics(SM_CXMENUCHECK) + 4, multi};
    default: return {false, 0, false};
    }
}

// The right edge of the text's ink, drawn in black on a one-bit bitmap as a
// disabled caption is drawn.
int InkRight(HWND window, HFONT font, const char* text, int w, int h) {
    HDC screen = GetDC(window);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateBitmap(w, h, 1, 1, nullptr);
    HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
    HGDIOBJ oldFont = font ? SelectObject(memory, font) : nullptr;
    RECT all = {0, 0, w, h};
    FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetTextColor(memory, RGB(0, 0, 0));
    SetBkColor(memory, RGB(255, 255, 255));
    DrawTextA(memory, text, -1, &all, DT_SINGLELINE | DT_NOCLIP);
    int right = 0;
    for (int x = w - 1; x >= 0 && !right; x--)
        for (int y = 0; y < h; y++)
            if (GetPixel(memory, x, y) == RGB(0, 0, 0)) {
                right = x + 1;
                break;
            }
    if (oldFont) SelectObject(memory, oldFont);
    SelectObject(memory, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, screen);
    return right;
}

// The caption measured with the font the control draws it in, which only the
// process that owns the control can select: other processes' fonts are not
// theirs to use.
std::string CaptionProblem(const Child& c, HWND dialog) {
    CaptionRoom room = RoomFor(c.window);
    char text[512] = {};
    if (!room.drawn || GetWindowTextA(c.window, text, sizeof text) == 0) return "";
    RECT client;
    GetClientRect(c.window, &client);
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(c.window, WM_GETFONT, 0, 0));
    if (!font) font = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
    HDC dc = GetDC(c.window);
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    int width = client.right - room.besides;
    RECT need = {0, 0, width > 0 ? width : 1, 0};
    UINT format = DT_CALCRECT | (room.wraps ? DT_WORDBREAK : DT_SINGLELINE);
    char cls[32] = {};
    GetClassNameA(c.window, cls, sizeof cls);
    if (lstrcmpiA(cls, "Static") == 0 && (GetWindowLongA(c.window, GWL_STYLE) & SS_NOPREFIX)) format |= DT_NOPREFIX;
    DrawTextA(dc, text, -1, &need, format);
    if (old) SelectObject(dc, old);
    ReleaseDC(c.window, dc);
    if (lstrcmpiA(cls, "Button") == 0 && !room.wraps) {
        // A button draws its caption one pixel in, and the last letter's ink
        // may reach past the measured text. Disabled, the caption is drawn
        // into a bitmap only as wide as the measured text: ink past it is cut
        // whatever room the control has.
        int ink = InkRight(c.window, font, text, need.right + 12, need.bottom + 4);
        if (!IsWindowEnabled(c.window) && ink > need.right) {
            char line[96];
            snprintf(line, sizeof line, " ink reaches %d, the text measures %ld", ink, need.right);
            return "caption cut when disabled: " + Name(c) + line;
        }
        if (ink + 1 > need.right) need.right = ink + 1;
    }
    // A single line may be drawn a little higher than the control; lines
    // wrapped past its bottom are cut off.
    bool fits = need.right <= width && (!room.wraps || need.bottom <= client.bottom);
    if (fits) return "";
    char line[96];
    snprintf(line, sizeof line, " needs %ldx%ld, has %dx%ld", need.right, need.bottom, width, client.bottom);
    return "caption: " + Name(c) + line;
}

}  // namespace

std::vector<std::string> LayoutProblems(HWND dialog) {
    std::vector<Child> all, children;
    EnumChildWindows(dialog, Collect, reinterpret_cast<LPARAM>(&all));
    // Only the dialog's own controls: a combo box's edit is part of the combo.
    for (const Child& c : all)
        if (GetAncestor(c.window, GA_PARENT) == dialog) children.push_back(c);
    RECT client;
    GetClientRect(dialog, &client);
    MapWindowPoints(dialog, nullptr, reinterpret_cast<POINT*>(&client), 2);
    DWORD owner = 0;
    GetWindowThreadProcessId(dialog, &owner);
    bool ownDialog = owner == GetCurrentProcessId();
    std::vector<std::string> problems;
    for (size_t i = 0; i < children.size(); i++) {
        const RECT& r = children[i].rect;
        if (r.left < client.left || r.top < client.top || r.right > client.right || r.bottom > client.bottom)
            problems.push_back("outside: " + Name(children[i]));
        if (ownDialog) {
            std::string caption = CaptionProblem(children[i], dialog);
            if (!caption.empty()) problems.push_back(caption);
        }
        if (children[i].group) continue;
        for (size_t j = i + 1; j < children.size(); j++) {
            if (children[j].group) continue;
            RECT both;
            if (IntersectRect(&both, &r, &children[j].rect))
                problems.push_back("overlap: " + Name(children[i]) + " / " + Name(children[j]));
        }
    }
    return problems;
}

bool SaveDialogShot(HWND dialog, const std::string& path) {
    // Painted in full first: a dialog just shown may not have drawn yet.
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
    RECT r;
    if (!GetWindowRect(dialog, &r)) return false;
    int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return false;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = false;
    if (bitmap) {
        DWORD stride = (static_cast<DWORD>(w) * 3 + 3) & ~3u, size = stride * static_cast<DWORD>(h);
        // One flat colour means nothing was drawn yet: the program draws
        // through the X server, which a loaded machine serves late.
        HGDIOBJ old = SelectObject(memory, bitmap);
        ok = WaitFor([&] {
            if (!BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY)) return false;
            GdiFlush();
            const uint8_t* p = static_cast<const uint8_t*>(bits);
            bool varied = false;
            for (DWORD i = 3; i + 3 <= size && !varied; i += 3) varied = memcmp(p + i, p, 3) != 0;
            return varied;
        });
        SelectObject(memory, old);
        BITMAPFILEHEADER file = {0x4D42, static_cast<DWORD>(sizeof file + sizeof info.bmiHeader + size), 0, 0,
                                 static_cast<DWORD>(sizeof file + sizeof info.bmiHeader)};
        FILE* f = ok ? fopen(path.c_str(), "wb") : nullptr;
        if (f) {
            ok = fwrite(&file, sizeof file, 1, f) == 1 && fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, f) == 1 &&
                 fwrite(bits, size, 1, f) == 1;
            fclose(f);
        } else {
            ok = false;
        }
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return ok;
}
