// Resource ids shared by the resource script and the code.
#pragma once

#define IDS_TITLE 182
#define IDS_MAIN_CLASS 188
#define IDI_TAVRIX 195
#define IDM_MAIN 188
#define IDA_MAIN 188

#define ID_ABOUT 184
#define ID_EXIT 185
