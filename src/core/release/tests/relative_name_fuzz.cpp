// Every cabinet entry name that the rule lets through must land below the folder it is joined
// to, as Windows would read the joined path. The model here is independent of the rule: each
// name loses its trailing dots and spaces (as Windows drops them), then the path is normalised
// lexically and must still lie below the base and carry no drive or stream.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "src/core/release/file_name_rule.h"

namespace {

std::string AsWindowsReadsIt(const std::string& name) {
    std::string result;
    std::string component;
    const auto flush = [&] {
        while (!component.empty() && (component.back() == '.' || component.back() == ' '))
            component.pop_back();
        result += component;
        component.clear();
    };
    for (const char c : name) {
        if (c == '\\' || c == '/') {
            flush();
            result += '/';
        } else {
            component += c;
        }
    }
    flush();
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string name(reinterpret_cast<const char*>(data), size);
    if (name.find('\0') != std::string::npos) return 0;  // a C string ends there
    static const CodePageTable ascii = AsciiCodePage();
    if (!IsSafeRelativeName(name.c_str(), ascii)) return 0;

    if (name.find(':') != std::string::npos) std::abort();
    const std::filesystem::path joined =
        (std::filesystem::path("/base/dest") / AsWindowsReadsIt(name)).lexically_normal();
    const std::string text = joined.generic_string();
    if (text.rfind("/base/dest/", 0) != 0 || text.size() <= 11) std::abort();
    return 0;
}
