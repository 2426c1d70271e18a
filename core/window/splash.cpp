#include "core/window/splash.h"

#include "resources/resource_ids.h"

Splash SplashScreen;

Splash::~Splash() {
    if (window) DestroyWindow(window);
}

void ShowSplashWindow(HWND owner, HINSTANCE instance) {
    HWND w = CreateWindowExA(WS_EX_CLIENTEDGE, "STATIC", "", WS_POPUP | WS_DLGFRAME | SS_BITMAP, 0, 0, 0, 0, owner,
                             nullptr, instance, nullptr);
    if (!w) return;
    HANDLE bitmap = LoadImageA(instance, MAKEINTRESOURCEA(IDB_SPLASH), IMAGE_BITMAP, 0, 0, 0);
    SendMessageA(w, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
    // Centre by the client size: the frame adds a little on each side.
    RECT client;
    GetClientRect(w, &client);
    RECT frame;
    GetWindowRect(w, &frame);
    int width = frame.right - frame.left, height = frame.bottom - frame.top;
    int x = (GetSystemMetrics(SM_CXSCREEN) - client.right) / 2;
    int y = (GetSystemMetrics(SM_CYSCREEN) - client.bottom) / 2;
    SetWindowPos(w, nullptr, x, y, width, height, SWP_NOZORDER);
    ShowWindow(w, SW_SHOWNA);
    SplashScreen.owner = owner;
    SplashScreen.window = w;
    SplashScreen.shown = true;
}

void HideSplashWindow() {
    if (!SplashScreen.shown) return;
    ShowWindow(SplashScreen.window, SW_HIDE);
    SplashScreen.shown = false;
}
