// Plug-in display windows of class "LuaExtWindow": a title, a background
// colour, lines of text in three fonts, an optional bitmap instead of the
// text, word wrap and a remembered position per title. Created on the GUI
// thread; afterwards driven by WM_COMMAND requests 1-8.
#pragma once
#include <windows.h>
#include <cstdint>

enum ExtWindowCommandCode {
    ExtBackground = 1, ExtTextColour, ExtTextAttributes, ExtLinePosition, ExtWriteLine, ExtClear, ExtBitmap,
    ExtWordWrap
};

struct ExtWindowLine {
    uint32_t attributes;
    int32_t top, previousTop, height;
    COLORREF colour;
    char text[1024];
};

// values: x, y, width, height, lines (0 a popup, else an overlapped window).
HWND CreateExtWindow(const char* title, const uint32_t values[5]);
LRESULT CALLBACK ExtWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
HFONT CreateExtWindowFont(HDC dc, const char* face, int heightTenths, int widthTenths, uint32_t style);
void MeasureExtWindowText(HDC dc, uint32_t* attributes, int availableHeight);
// 0xRGB, 4 bits a colour, to a COLORREF (0xF80 gives 255, 128, 0).
COLORREF ExtWindowColour(uint32_t rgb);

// Commands 5, 7 and 8 and WM_OPENEXTWINDOW carry pointers, so they are served
// only for senders in this process: the sender enters the pointer in a table
// and sends the cookie it gets; a number from elsewhere finds nothing.
uint32_t ExtPointerCookie(const void* pointer);
const void* ExtPointerFromCookie(uint32_t cookie);
void DropExtPointerCookie(uint32_t cookie);
// Sends one pointer-carrying command to a window of ours (or WM_OPENEXTWINDOW
// to the internal window) through the cookie table.
LRESULT SendExtWindowPointer(HWND window, UINT message, WPARAM wParam, const void* pointer);

// Sends a request to a display window from another thread, without a
// time-out while its thread is not hung. Where the system does not honour
// that flag, the time-out is 5 s rather than 500 ms: closing a window can take
// longer than 500 ms, and a close that timed out was lost with the requests
// behind it. False when the window did not take it.
bool SendExtWindowRequest(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* answer);

// A worker thread's request for a new window (WM_OPENEXTWINDOW to the
// internal window, the title and values through the cookie table).
HWND OpenExtWindow(const char* title, const uint32_t values[5]);
// WM_OPENEXTWINDOW on the GUI thread: wParam and lParam are cookies.
HWND OpenExtWindowRequest(WPARAM titleCookie, LPARAM valuesCookie);

// State readers for the plug-in library and the tests.
int ExtWindowLinesUsed(HWND window);
// The text attributes the next line is written with (0 for no such window).
uint32_t ExtWindowTextAttributes(HWND window);
const ExtWindowLine* ExtWindowLineAt(HWND window, int index);
