#include "src/programs/vexlaunch/launch_parameters.h"

#include <cstring>

#include "src/core/base/handles_win32.h"
#include "src/core/codes/launcher_names.h"

namespace {

constexpr char kParameterValue[] = "C_Param";

}  // namespace

int StoreLaunchParameters(const char* text) {
    const size_t length = std::strlen(text);
    if (length == 0) return 0;

    const RegistryKey key = OpenViewKey(HKEY_LOCAL_MACHINE, names::kGameKey, KEY_SET_VALUE);
    if (!key) return 0;
    // The stored size includes the terminating zero, so the game reads a proper REG_SZ.
    const LONG result = RegSetValueExA(key.Get(), kParameterValue, 0, REG_SZ,
                                       reinterpret_cast<const BYTE*>(text),
                                       static_cast<DWORD>(length + 1));
    return result == ERROR_SUCCESS ? 1 : 0;
}
