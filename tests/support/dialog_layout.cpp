#include "dialog_layout.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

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
    std::vector<std::string> problems;
    for (size_t i = 0; i < children.size(); i++) {
        const RECT& r = children[i].rect;
        if (r.left < client.left || r.top < client.top || r.right > client.right || r.bottom > client.bottom)
            problems.push_back("outside: " + Name(children[i]));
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
        HGDIOBJ old = SelectObject(memory, bitmap);
        ok = BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY) != 0;
        GdiFlush();
        SelectObject(memory, old);
        DWORD stride = (static_cast<DWORD>(w) * 3 + 3) & ~3u, size = stride * static_cast<DWORD>(h);
        // One flat colour means nothing was drawn.
        const uint8_t* p = static_cast<const uint8_t*>(bits);
        bool varied = false;
        for (DWORD i = 3; i + 3 <= size && !varied; i += 3) varied = memcmp(p + i, p, 3) != 0;
        ok = ok && varied;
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
