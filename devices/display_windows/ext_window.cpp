#include "devices/display_windows/ext_window.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "core/settings/options.h"
#include "core/window/main_window.h"
#include "offsets/ipc/ipc_windows.h"

namespace {

struct ExtWindowState {
    COLORREF background, textColour;
    uint32_t textAttributes;
    int linesUsed, linePosition, maxLines, contentHeight;
    ExtWindowLine* lines;
    int lineRecords;
    HBITMAP bitmap;
    int bitmapWidth, bitmapHeight;
    bool popup;
    char title[128];
};

const char* const Faces[4] = {"Arial", "Arial", "Times New Roman", "Courier"};
bool ClassRegistered;

// The pointer table of cookies.
constexpr int CookieSlots = 64;
struct CookieSlot {
    uint32_t cookie;
    const void* pointer;
};
CookieSlot Cookies[CookieSlots];
uint32_t CookieSerial;
CRITICAL_SECTION CookieLock;
INIT_ONCE CookieOnce = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK InitCookieLock(PINIT_ONCE, void*, void**) {
    InitializeCriticalSection(&CookieLock);
    CookieSerial = GetTickCount() ^ (GetCurrentProcessId() << 16);
    return TRUE;
}

ExtWindowState* StateOf(HWND w) { return reinterpret_cast<ExtWindowState*>(GetWindowLongPtrA(w, 0)); }

uint32_t FontNumber(uint32_t a) {
    uint32_t n = a & 0xFF;
    return n >= 1 && n <= 3 ? n : 1;
}
int SizeOf(uint32_t a) { return static_cast<int16_t>(a >> 16); }

HFONT FontFor(HDC dc, uint32_t* attributes, int available) {
    if (SizeOf(*attributes) < 0) MeasureExtWindowText(dc, attributes, available);
    int size = SizeOf(*attributes);
    return CreateExtWindowFont(dc, Faces[FontNumber(*attributes)], size ? size : 120, 0, (*attributes >> 8) & 0xFF);
}

int LineHeight(HDC dc, HFONT font) {
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICA tm = {};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    return tm.tmHeight + tm.tmExternalLeading;
}

void DropOldest(ExtWindowState* s) {
    if (s->linesUsed <= 0) return;
    int dropped = s->lines[0].height;
    memmove(s->lines, s->lines + 1, sizeof(ExtWindowLine) * static_cast<size_t>(s->lineRecords - 1));
    memset(&s->lines[s->lineRecords - 1], 0, sizeof(ExtWindowLine));
    s->linesUsed--;
    for (int i = 0; i < s->lineRecords; i++) {
        if (s->lines[i].top) s->lines[i].top -= dropped;
        if (s->lines[i].top < 0) s->lines[i].top = 0;
    }
    s->contentHeight -= dropped;
    if (s->contentHeight < 0) s->contentHeight = 0;
}

int CopyLineText(char* to, const char* from) {
    int used = 0, n = 0;
    while (from[used] && from[used] != '\r' && from[used] != '\n' && n < 1023) {
        unsigned char c = static_cast<unsigned char>(from[used++]);
        if (c == '\t') {
            for (int k = 0; k < 3 && n < 1023; k++) to[n++] = ' ';
        } else {
            to[n++] = (c < 32 || c >= 127) ? ' ' : static_cast<char>(c);
        }
    }
    if (!n) to[n++] = ' ';
    to[n] = 0;
    return used;
}

LRESULT WriteLine(HWND w, ExtWindowState* s, const char* text) {
    RECT client;
    GetClientRect(w, &client);
    if (!text || !s->lines || client.bottom <= 0 || client.right <= 0) return 0;
    int p = s->linePosition;
    bool replace = p > 0 && p - 1 <= s->linesUsed && p - 1 < s->lineRecords - 1;
    int index = replace ? p - 1 : s->linesUsed;
    HDC dc = GetDC(w);
    uint32_t attributes = s->textAttributes;
    int top = index < s->lineRecords ? s->lines[index].top : s->contentHeight;
    if (!replace) top = s->contentHeight;
    HFONT font = FontFor(dc, &attributes, client.bottom - top);
    int height = LineHeight(dc, font);
    DeleteObject(font);
    ReleaseDC(w, dc);
    s->textAttributes = attributes;
    bool scrolled = false;
    if (!replace) {
        if (s->maxLines > 0) {
            while (s->linesUsed >= s->maxLines) {   // the window keeps its N lines
                DropOldest(s);
                scrolled = true;
            }
        } else {
            while (s->linesUsed > 0 && (s->contentHeight + height > client.bottom || s->linesUsed >= 255)) {
                DropOldest(s);
                scrolled = true;
            }
        }
        index = s->linesUsed;
        top = s->contentHeight;
    }
    ExtWindowLine& line = s->lines[index];
    int used = CopyLineText(line.text, text);
    line.attributes = attributes;
    line.colour = s->textColour;
    line.previousTop = line.top;
    line.top = top;
    line.height = height;
    if (index + 1 < s->lineRecords && s->lines[index + 1].top < top + height) s->lines[index + 1].top = top + height;
    if (!replace) {
        s->linesUsed++;
        s->contentHeight = top + height;
    } else if (index == s->linesUsed) {
        s->linesUsed++;
        s->contentHeight = top + height;
    }
    if (scrolled) {
        InvalidateRect(w, nullptr, TRUE);
    } else {
        RECT strip = {0, top, client.right, top + height};
        InvalidateRect(w, &strip, FALSE);
    }
    return used;
}

void WordWrap(HWND w, ExtWindowState* s, char* text) {
    RECT client;
    GetClientRect(w, &client);
    if (!text || client.right < 11) return;
    HDC dc = GetDC(w);
    uint32_t attributes = s->textAttributes;
    HFONT font = FontFor(dc, &attributes, client.bottom);
    s->textAttributes = attributes;
    HGDIOBJ old = SelectObject(dc, font);
    int width = client.right - 10;
    text[1023] = 0;
    for (char* c = text; *c; c++)
        if (*c == '\r' || *c == '\n') *c = ' ';
    char* start = text;
    size_t total = strlen(text);
    while (static_cast<size_t>(start - text) < total) {
        int length = static_cast<int>(strlen(start));
        SIZE size;
        GetTextExtentPoint32A(dc, start, length, &size);
        if (size.cx <= width) break;
        int end = length;
        while (size.cx > width) {
            int cut = end - 1;
            while (cut > 0 && isgraph(static_cast<unsigned char>(start[cut]))) cut--;   // back to the blank before the last word
            if (cut <= 0) break;
            end = cut;
            GetTextExtentPoint32A(dc, start, end, &size);
        }
        if (size.cx > width || end <= 0) {
            // One word wider than the window: cut it where the width ends
            // (at least one character a line, so the wrap always moves on).
            int fit = 0;
            GetTextExtentExPointA(dc, start, length, width, &fit, nullptr, &size);
            if (fit < 1) fit = 1;
            if (fit >= length) break;
            size_t len = strlen(text);
            if (len >= 1023) {   // room for the inserted line end within the 1024 bytes
                text[1022] = 0;
                len = 1022;
            }
            size_t at = static_cast<size_t>(start - text) + static_cast<size_t>(fit);
            if (at >= len) break;
            memmove(text + at + 1, text + at, len - at + 1);
            text[at] = '\n';
            total = len + 1;
            start = text + at + 1;
            continue;
        }
        start[end] = '\n';
        start += end + 1;
    }
    SelectObject(dc, old);
    DeleteObject(font);
    ReleaseDC(w, dc);
}

void Paint(HWND w, ExtWindowState* s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    RECT client;
    GetClientRect(w, &client);
    if (s->bitmap) {
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, s->bitmap);
        SetStretchBltMode(dc, COLORONCOLOR);
        StretchBlt(dc, 0, 0, client.right, client.bottom, mem, 0, 0, s->bitmapWidth, s->bitmapHeight, SRCCOPY);
        SelectObject(mem, old);
        DeleteDC(mem);
        EndPaint(w, &ps);
        return;
    }
    SetBkColor(dc, s->background);
    SetBkMode(dc, OPAQUE);
    HBRUSH brush = CreateSolidBrush(s->background);
    FillRect(dc, &client, brush);
    DeleteObject(brush);
    if (s->contentHeight && s->lines) {
        int y = 0;
        HFONT font = nullptr;
        uint32_t current = 0xFFFFFFFF;
        for (int i = 0; i < s->linesUsed && i < s->lineRecords; i++) {
            ExtWindowLine& line = s->lines[i];
            if (line.attributes != current || !font) {
                if (font) DeleteObject(font);
                uint32_t a = line.attributes;
                font = FontFor(dc, &a, client.bottom - y);
                current = line.attributes;
                SelectObject(dc, font);
            }
            SetTextColor(dc, line.colour);
            RECT clip = {0, y, client.right, y + line.height};
            ExtTextOutA(dc, 5, y, ETO_CLIPPED | ETO_OPAQUE, &clip, line.text, static_cast<UINT>(strlen(line.text)),
                        nullptr);
            line.top = y;
            y += line.height;
        }
        if (font) {
            SelectObject(dc, GetStockObject(SYSTEM_FONT));
            DeleteObject(font);
        }
    } else {
        TextOutA(dc, 5, 0, " ", 1);
    }
    EndPaint(w, &ps);
}

void SavePosition(HWND w, ExtWindowState* s) {
    if (IsIconic(w)) {
        WriteLogLine("*** Not saving Wnd position as iconized ***");
        return;
    }
    RECT r;
    GetWindowRect(w, &r);
    char value[64];
    snprintf(value, sizeof value, "[%d,%d,%d,%d]", static_cast<int>(r.left), static_cast<int>(r.top),
             static_cast<int>(r.right - r.left), static_cast<int>(r.bottom - r.top));
    WritePrivateProfileStringA("ExtWindow", s->title, value, IniFilePath);
}

LRESULT Command(HWND w, ExtWindowState* s, WPARAM code, LPARAM value) {
    switch (code) {
    case ExtBackground:
        s->background = ExtWindowColour(static_cast<uint32_t>(value));
        InvalidateRect(w, nullptr, TRUE);
        return 0;
    case ExtTextColour: s->textColour = ExtWindowColour(static_cast<uint32_t>(value)); return 0;
    case ExtTextAttributes: s->textAttributes = static_cast<uint32_t>(value); return 0;
    case ExtLinePosition: s->linePosition = static_cast<int>(value); return 0;
    case ExtWriteLine: {
        const char* text = static_cast<const char*>(ExtPointerFromCookie(static_cast<uint32_t>(value)));
        return text ? WriteLine(w, s, text) : 0;
    }
    case ExtClear:
        if (s->lines) memset(s->lines, 0, sizeof(ExtWindowLine) * static_cast<size_t>(s->lineRecords));
        s->contentHeight = s->linesUsed = s->linePosition = 0;
        InvalidateRect(w, nullptr, TRUE);
        return 0;
    case ExtBitmap: {
        const char* path = static_cast<const char*>(ExtPointerFromCookie(static_cast<uint32_t>(value)));
        if (!path) return 0;
        HBITMAP b = static_cast<HBITMAP>(LoadImageA(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
        if (s->bitmap) DeleteObject(s->bitmap);
        s->bitmap = b;
        s->bitmapWidth = s->bitmapHeight = 0;
        if (b) {
            BITMAP info;
            GetObjectA(b, sizeof info, &info);
            s->bitmapWidth = info.bmWidth;
            s->bitmapHeight = info.bmHeight;
        }
        InvalidateRect(w, nullptr, TRUE);
        return 0;
    }
    case ExtWordWrap: {
        char* text = const_cast<char*>(static_cast<const char*>(ExtPointerFromCookie(static_cast<uint32_t>(value))));
        if (text) WordWrap(w, s, text);
        return 0;
    }
    }
    return 0;
}

bool KeyMoves(HWND w, WPARAM key) {
    RECT r;
    GetWindowRect(w, &r);
    int x = r.left, y = r.top, cx = r.right - r.left, cy = r.bottom - r.top;
    bool ctrl = GetKeyState(VK_CONTROL) < 0;
    switch (key) {
    case VK_LEFT: if (ctrl) { if (cx >= 52) cx -= 2; } else x -= 2; break;
    case VK_RIGHT: if (ctrl) cx += 2; else x += 2; break;
    case VK_UP: if (ctrl) { if (cy >= 52) cy -= 2; } else y -= 2; break;
    case VK_DOWN: if (ctrl) cy += 2; else y += 2; break;
    default: return false;
    }
    SetWindowPos(w, nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
    return true;
}

}  // namespace

COLORREF ExtWindowColour(uint32_t rgb) {
    auto byte = [](uint32_t v) {
        uint32_t b = (v & 0xF) * 16;
        return static_cast<BYTE>(b >= 129 ? b + 15 : b);
    };
    return RGB(byte(rgb >> 8), byte(rgb >> 4), byte(rgb));
}

uint32_t ExtPointerCookie(const void* pointer) {
    InitOnceExecuteOnce(&CookieOnce, InitCookieLock, nullptr, nullptr);
    EnterCriticalSection(&CookieLock);
    uint32_t cookie = 0;
    for (auto& slot : Cookies) {
        if (slot.cookie) continue;
        CookieSerial = CookieSerial * 1103515245u + 12345u;
        cookie = (CookieSerial | 1) & 0x7FFFFFFF;
        slot = {cookie, pointer};
        break;
    }
    LeaveCriticalSection(&CookieLock);
    return cookie;
}

const void* ExtPointerFromCookie(uint32_t cookie) {
    if (!cookie) return nullptr;
    InitOnceExecuteOnce(&CookieOnce, InitCookieLock, nullptr, nullptr);
    EnterCriticalSection(&CookieLock);
    const void* p = nullptr;
    for (const auto& slot : Cookies)
        if (slot.cookie == cookie) p = slot.pointer;
    LeaveCriticalSection(&CookieLock);
    return p;
}

void DropExtPointerCookie(uint32_t cookie) {
    if (!cookie) return;
    EnterCriticalSection(&CookieLock);
    for (auto& slot : Cookies)
        if (slot.cookie == cookie) slot = {};
    LeaveCriticalSection(&CookieLock);
}

HWND OpenExtWindow(const char* title, const uint32_t values[5]) {
    uint32_t name = ExtPointerCookie(title), record = ExtPointerCookie(values);
    HWND w = nullptr;
    if (name && record)
        w = reinterpret_cast<HWND>(SendMessageA(InternalWindowHandle, WM_OPENEXTWINDOW, name, record));
    DropExtPointerCookie(name);
    DropExtPointerCookie(record);
    return w;
}

bool SendExtWindowRequest(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* answer) {
    if (!window || !IsWindow(window)) return false;
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(window, message, wParam, lParam, SMTO_BLOCK, 5000, &result))
        return false;
    if (answer) *answer = static_cast<LRESULT>(result);
    return true;
}

LRESULT SendExtWindowPointer(HWND window, UINT message, WPARAM wParam, const void* pointer) {
    uint32_t cookie = ExtPointerCookie(pointer);
    if (!cookie) return 0;
    LRESULT r = SendMessageA(window, message, wParam, cookie);
    DropExtPointerCookie(cookie);
    return r;
}

HFONT CreateExtWindowFont(HDC dc, const char* face, int heightTenths, int widthTenths, uint32_t style) {
    int saved = SaveDC(dc);
    SetMapMode(dc, MM_TEXT);
    double dpiY = GetDeviceCaps(dc, VERTSIZE) ? GetDeviceCaps(dc, VERTRES) * 25.4 / GetDeviceCaps(dc, VERTSIZE) : 96;
    double dpiX = GetDeviceCaps(dc, HORZSIZE) ? GetDeviceCaps(dc, HORZRES) * 25.4 / GetDeviceCaps(dc, HORZSIZE) : 96;
    double pixelsY = heightTenths * dpiY / 72;
    LOGFONTA lf = {};
    lf.lfHeight = -static_cast<LONG>(pixelsY / 10 + 0.5);
    lf.lfWeight = (style & 1) ? 700 : 400;
    lf.lfItalic = (style & 2) ? 1 : 0;
    lf.lfUnderline = (style & 4) ? 1 : 0;
    lf.lfStrikeOut = (style & 8) ? 1 : 0;
    snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", face);
    HFONT font = CreateFontIndirectA(&lf);
    if (widthTenths && font) {
        HGDIOBJ old = SelectObject(dc, font);
        TEXTMETRICA tm = {};
        GetTextMetricsA(dc, &tm);
        SelectObject(dc, old);
        double pixelsX = widthTenths * dpiX / 72 / 10;
        if (pixelsY > 0) {
            DeleteObject(font);
            lf.lfWidth = static_cast<LONG>(pixelsX * tm.tmAveCharWidth / (pixelsY / 10) + 0.5);
            font = CreateFontIndirectA(&lf);
        }
    }
    RestoreDC(dc, saved);
    return font;
}

void MeasureExtWindowText(HDC dc, uint32_t* attributes, int available) {
    int wanted = -SizeOf(*attributes);
    if (wanted < 1) wanted = 1;
    uint32_t number = FontNumber(*attributes);
    int best = 35;
    for (int size = 35; size <= 2995; size += 5) {
        HFONT f = CreateExtWindowFont(dc, Faces[number], size, 0, (*attributes >> 8) & 0xFF);
        int h = LineHeight(dc, f);
        DeleteObject(f);
        if (h * wanted > available) break;
        best = size;
    }
    *attributes = (*attributes & 0xFF00) | number | (static_cast<uint32_t>(best & 0xFFFF) << 16);
}

HWND CreateExtWindow(const char* title, const uint32_t values[5]) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    if (!ClassRegistered) {
        WNDCLASSA wc = {};
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = ExtWindowProc;
        wc.cbWndExtra = 96;
        wc.hInstance = instance;
        wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
        wc.lpszClassName = "LuaExtWindow";
        if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return nullptr;
        ClassRegistered = true;
    }
    int x = static_cast<int32_t>(values[0]), y = static_cast<int32_t>(values[1]);
    int cx = static_cast<int32_t>(values[2]), cy = static_cast<int32_t>(values[3]);
    int lines = static_cast<int32_t>(values[4]);
    DWORD style = lines == 0 ? (WS_POPUP | WS_BORDER | WS_SYSMENU) : WS_OVERLAPPEDWINDOW;
    HWND owner = RunningOnClientPC ? MainWindowHandle : SimWindowHandle;
    HWND w = CreateWindowExA(0, "LuaExtWindow", title ? title : "", style, x, y, cx, cy, owner, nullptr, instance,
                             reinterpret_cast<void*>(static_cast<intptr_t>(lines)));
    if (!w) return nullptr;
    char saved[81];
    GetPrivateProfileStringA("ExtWindow", title ? title : "", "", saved, sizeof saved, IniFilePath);
    int sx, sy, sw, sh;
    int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
    if (sscanf(saved, "[%d,%d,%d,%d", &sx, &sy, &sw, &sh) == 4 && sx >= 0 && sy >= 0 && sx + sw <= screenW &&
        sy + sh <= screenH) {
        x = sx;
        y = sy;
        cx = sw;
        cy = sh;
    }
    SetWindowPos(w, nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(w, SW_SHOWNOACTIVATE);
    UpdateWindow(w);
    return w;
}

LRESULT CALLBACK ExtWindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    ExtWindowState* s = StateOf(w);
    switch (m) {
    case WM_CREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
        int lines = static_cast<int>(reinterpret_cast<intptr_t>(cs->lpCreateParams));
        s = static_cast<ExtWindowState*>(calloc(1, sizeof(ExtWindowState)));
        if (!s) return -1;
        s->maxLines = lines < 1 ? -1 : lines;
        s->lineRecords = lines < 1 ? 257 : lines + 1;
        s->lines = static_cast<ExtWindowLine*>(calloc(static_cast<size_t>(s->lineRecords), sizeof(ExtWindowLine)));
        s->popup = (cs->style & WS_POPUP) != 0;
        snprintf(s->title, sizeof s->title, "%s", cs->lpszName ? cs->lpszName : "");
        SetWindowLongPtrA(w, 0, reinterpret_cast<LONG_PTR>(s));
        return 0;
    }
    case WM_COMMAND: return s ? Command(w, s, wp, lp) : 0;
    case WM_PAINT:
        if (s) {
            Paint(w, s);
            return 0;
        }
        break;
    case WM_ERASEBKGND:
        if (s) {
            RECT r;
            GetClientRect(w, &r);
            HBRUSH b = CreateSolidBrush(s->background);
            FillRect(reinterpret_cast<HDC>(wp), &r, b);
            DeleteObject(b);
            return 1;
        }
        break;
    case WM_KEYDOWN:
        if (s && s->popup && KeyMoves(w, wp)) return 0;
        break;
    case WM_CLOSE:
        if (s) {
            SavePosition(w, s);
            free(s->lines);
            s->lines = nullptr;
            if (s->bitmap) DeleteObject(s->bitmap);
            s->bitmap = nullptr;
        }
        DestroyWindow(w);
        return 0;
    case WM_NCDESTROY:
        if (s) {
            free(s->lines);
            if (s->bitmap) DeleteObject(s->bitmap);
            free(s);
            SetWindowLongPtrA(w, 0, 0);
        }
        break;
    }
    return DefWindowProcA(w, m, wp, lp);
}

HWND OpenExtWindowRequest(WPARAM titleCookie, LPARAM valuesCookie) {
    const auto* title = static_cast<const char*>(ExtPointerFromCookie(static_cast<uint32_t>(titleCookie)));
    const auto* values = static_cast<const uint32_t*>(ExtPointerFromCookie(static_cast<uint32_t>(valuesCookie)));
    if (!title || !values) return nullptr;
    char copy[128];
    snprintf(copy, sizeof copy, "%s", title);
    return CreateExtWindow(copy, values);
}

int ExtWindowLinesUsed(HWND w) {
    ExtWindowState* s = IsWindow(w) ? StateOf(w) : nullptr;
    return s ? s->linesUsed : -1;
}

uint32_t ExtWindowTextAttributes(HWND w) {
    ExtWindowState* s = IsWindow(w) ? StateOf(w) : nullptr;
    return s ? s->textAttributes : 0;
}

const ExtWindowLine* ExtWindowLineAt(HWND w, int index) {
    ExtWindowState* s = IsWindow(w) ? StateOf(w) : nullptr;
    if (!s || !s->lines || index < 0 || index >= s->lineRecords) return nullptr;
    return &s->lines[index];
}
