#pragma once

// Resource and control ids of the patcher.
#define IDD_PATCHER 101
#define IDB_PATCHER_BANNER 106

#define IDC_PATCH_BUTTON 1000
#define IDC_CANCEL_BUTTON 1001

// The carried files: resources of type "PatchFiles", Korean language.
#define IDR_CARRIED_MESSAGES 102
#define IDR_CARRIED_LAUNCHER 107
#define IDR_CARRIED_CONFIG 108
