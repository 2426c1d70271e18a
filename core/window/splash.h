// The splash picture shown while the program starts with Auto-Connect on.
#pragma once
#include <windows.h>

class Splash {
public:
    bool shown = false;
    HWND owner = nullptr;
    HWND window = nullptr;
    virtual ~Splash();
};

extern Splash SplashScreen;

void ShowSplashWindow(HWND owner, HINSTANCE instance);
void HideSplashWindow();
