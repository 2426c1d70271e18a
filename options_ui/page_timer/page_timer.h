// The steady tick of the option pages that watch live input (buttons, axes,
// calibration): a "MyTimer" thread posting WM_PAGETICK at a rate that slows
// down until the page shows it is served, and a 55 ms window timer on the page.
#pragma once
#include <windows.h>

constexpr UINT WM_PAGETICK = WM_USER + 203;   // 0x4CB, wParam and lParam 0
constexpr UINT_PTR PageTimerId = 21281;       // 0x5321, WM_TIMER to the page
constexpr UINT PageTimerPeriod = 55;

// Ends a running tick (thread and window timer) and starts one for the page,
// posting every 5 ms at first. A null page stops only.
void StartMyTimer(HWND page);
// The page's close: the thread ends on its stop flag (waited for, killed only
// when it does not end within 100 ms) and the window timer goes.
void StopMyTimer();
// Set by the page once it is served (its window timer or, for the calibration
// page, every eleventh tick came through): the post interval then stays, so a
// page whose thread keeps up ticks quickly and one that does not is spared.
void SetPageTimerBusy(bool busy);

// The post interval after a post: 5 ms for the first 21 posts, then 5 ms
// longer per post up to 50 ms, unchanged while the page is busy.
DWORD NextPageTickInterval(DWORD interval, int posts, bool busy);
