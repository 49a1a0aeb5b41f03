#pragma once

#include <windows.h>

#include <bcrypt.h>

#include "src/core/base/handles_win32.h"

// Owners of the platform cryptography's handles (CNG, bcrypt.dll), in the same family as the
// other Win32 handles. CNG's release calls take a flags word that is always zero, so each owner
// names a one-argument adapter.
inline void CloseCngAlgorithm(BCRYPT_ALG_HANDLE algorithm) {
    BCryptCloseAlgorithmProvider(algorithm, 0);
}
inline void DestroyCngKey(BCRYPT_KEY_HANDLE key) { BCryptDestroyKey(key); }

using CngAlgorithm = UniqueWin32<BCRYPT_ALG_HANDLE, &CloseCngAlgorithm>;
using CngKey = UniqueWin32<BCRYPT_KEY_HANDLE, &DestroyCngKey>;

// CNG reports success as a non-negative NTSTATUS.
inline bool CngSucceeded(NTSTATUS status) { return status >= 0; }
