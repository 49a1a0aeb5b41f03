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
