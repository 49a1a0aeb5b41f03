#include "src/helpers/trust/publisher_keys.h"

#include <windows.h>

#include <cstdint>
#include <string_view>

namespace {

// What the program carries: whether it was built with a key list at all, and the keys it holds.
// A list that is present but does not parse leaves the program keyed with no usable key, so
// every release is refused: a damaged key list must never turn into an unchecked launcher.
struct BuiltInKeys {
    bool present = false;
    std::vector<PublisherKey> keys;
};

// The bytes of the program's RCDATA resource `name`: none when it has no such resource, empty
// when it cannot be read. A module's resources stay mapped for as long as the module: nothing to
// give back.
enum class Resource { Absent, Present };
Resource FindProgramResource(const char* name, std::string_view* bytes) {
    HMODULE program = GetModuleHandleA(nullptr);
    HRSRC found = FindResourceA(program, name, RT_RCDATA);
    if (found == nullptr) return Resource::Absent;
    HGLOBAL loaded = LoadResource(program, found);
    const DWORD size = SizeofResource(program, found);
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    *bytes = data != nullptr ? std::string_view(static_cast<const char*>(data), size)
                             : std::string_view();
    return Resource::Present;
}

BuiltInKeys ReadBuiltInKeys() {
    BuiltInKeys builtIn;
    std::string_view bytes;
    if (FindProgramResource("PUBLISHER_KEYS", &bytes) == Resource::Absent) return builtIn;
    builtIn.present = true;
    if (bytes.empty()) return builtIn;
    if (!ParsePublisherKeys(bytes.data(), bytes.size(), &builtIn.keys)) builtIn.keys.clear();
    return builtIn;
}

uint64_t ReadSequenceFloor() {
    std::string_view bytes;
    if (FindProgramResource("SEQUENCE_FLOOR", &bytes) == Resource::Absent) return 0;
    // The resource compiler may close the text with a zero.
    if (!bytes.empty() && bytes.back() == '\0') bytes.remove_suffix(1);
    uint64_t floor = 0;
    // Damaged, it must not lower what is accepted: nothing is.
    return ParseSequenceNumber(bytes, &floor) ? floor : UINT64_MAX;
}

const BuiltInKeys& Carried() {
    static const BuiltInKeys carried = ReadBuiltInKeys();  // read once, by the first caller
    return carried;
}

}  // namespace

const std::vector<PublisherKey>& BuiltInPublisherKeys() { return Carried().keys; }

bool LauncherIsKeyed() { return Carried().present; }

uint64_t BuiltInSequenceFloor() {
    static const uint64_t floor = ReadSequenceFloor();
    return floor;
}
