#include "src/helpers/trust/publisher_keys.h"

#include <windows.h>

namespace {

// What the program carries: whether it was built with a key list at all, and the keys it holds.
// A list that is present but does not parse leaves the program keyed with no usable key, so
// every release is refused: a damaged key list must never turn into an unchecked launcher.
struct BuiltInKeys {
    bool present = false;
    std::vector<PublisherKey> keys;
};

BuiltInKeys ReadBuiltInKeys() {
    BuiltInKeys builtIn;
    HMODULE program = GetModuleHandleA(nullptr);
    HRSRC found = FindResourceA(program, "PUBLISHER_KEYS", RT_RCDATA);
    if (found == nullptr) return builtIn;
    builtIn.present = true;
    // A module's resources stay mapped for as long as the module: nothing to give back.
    HGLOBAL loaded = LoadResource(program, found);
    const DWORD size = SizeofResource(program, found);
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes == nullptr || size == 0) return builtIn;
    if (!ParsePublisherKeys(static_cast<const char*>(bytes), size, &builtIn.keys))
        builtIn.keys.clear();
    return builtIn;
}

const BuiltInKeys& Carried() {
    static const BuiltInKeys carried = ReadBuiltInKeys();  // read once, by the first caller
    return carried;
}

}  // namespace

const std::vector<PublisherKey>& BuiltInPublisherKeys() { return Carried().keys; }

bool LauncherIsKeyed() { return Carried().present; }
