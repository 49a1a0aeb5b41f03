#pragma once

// Resource and control ids of the launcher. Shared by the resource script and the code.
#define IDD_LAUNCHER 101
#define IDI_LAUNCHER 105

#define IDC_OK_BUTTON 1000
#define IDC_CANCEL_BUTTON 1003
#define IDC_MINIMIZE_BUTTON 1011
#define IDC_CLOSE_BUTTON 1012
