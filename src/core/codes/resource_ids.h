#pragma once

// Resource and control ids of the launcher. Shared by the resource script and the code.
#define IDD_LAUNCHER 101
#define IDI_LAUNCHER 105

#define IDC_OK_BUTTON 1000
#define IDC_CANCEL_BUTTON 1003
#define IDC_MINIMIZE_BUTTON 1011
#define IDC_CLOSE_BUTTON 1012

// The error dialog: three fixed lines, the detail box and its Close button.
#define IDD_ERROR_REPORT 125
#define IDC_ERROR_DETAIL 1013
#define IDC_ERROR_LINE1 1014
#define IDC_ERROR_LINE2 1015
#define IDC_ERROR_LINE3 1016
#define IDC_ERROR_CLOSE 1017

// The skin's bitmaps (8-bit, 256 colours); tools/artwork/make_launcher_skin.py draws them.
#define IDB_OK_BUTTON 108
#define IDB_BACKGROUND 109
#define IDB_CANCEL_BUTTON_PRESSED 110
#define IDB_CANCEL_BUTTON 112
#define IDB_OK_BUTTON_PRESSED 113
#define IDB_PROGRESS_END_CAP 117
#define IDB_PROGRESS_TRACK 118
#define IDB_PROGRESS_FILL 119
#define IDB_PROGRESS_LEFT_CAP 120
#define IDB_MINIMIZE_BUTTON 121
#define IDB_CLOSE_BUTTON_PRESSED 122
#define IDB_CLOSE_BUTTON 123
#define IDB_MINIMIZE_BUTTON_PRESSED 124
#define IDB_READY_BACKGROUND 126
