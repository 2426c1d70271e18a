// Resource ids shared by the resource script and the code.
#pragma once

#define IDS_TITLE 182
#define IDS_MAIN_CLASS 188
#define IDI_TAVRIX 195
#define IDM_MAIN 188
#define IDA_MAIN 188
#define IDM_TRAY 194
#define IDB_SPLASH 200
#define IDD_CUSTOMLOG 199
#define IDC_CUSTOMLOG_VALUE 5101

#define ID_ABOUT 184
#define ID_EXIT 185
#define ID_WELCOME_TEXT 40072
#define ID_TRAY_SHOW 40038
#define ID_TRAY_EXIT 40037

#define IDD_PROFILE_NAME 5067
#define IDC_PROFILE_NAME 4460
