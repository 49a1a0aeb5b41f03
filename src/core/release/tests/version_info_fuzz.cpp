// libFuzzer target: any bytes as a downloaded gvi.dat. Beyond the sanitizers' findings it checks
// what the rest of the launcher relies on in a loaded document.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "src/core/release/file_name_rule.h"
#include "src/core/release/version_info_document.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void CheckSection(VersionInfoDocument& document, VersionInfoSection& section) {
    Check(std::strlen(section.Name()) <= kSectionNameMax);
    // FindSection gives the first section of a name, so at least one of that name exists.
    Check(document.FindSection(section.Name()) != nullptr);
    Check(section.GetValue("no such key: keys end at an equals sign=") == std::string_view("0"));
    for (int index = 0; index < section.FileCount(); ++index) {
        FileListEntry* file = section.FileAt(index);
        Check(IsSafeFileListName(file->name));
        Check(std::strlen(file->name) <= kFileNameMax);
        FileListEntry* found = section.FindFile(file->name);
        Check(found != nullptr && found <= file);
    }
    section.SetAllFileStates(2);
    Check(section.HasMarkedFiles() == (section.FileCount() > 0 ? 1 : 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VersionInfoDocument document;
    if (document.LoadBytes(reinterpret_cast<const char*>(data), size) == 0) {
        Check(document.IsLoaded() == 0 && document.SectionCount() == 0);
        return 0;
    }
    for (int index = 0; index < document.SectionCount(); ++index) {
        CheckSection(document, *document.SectionAt(index));
    }
    const int count = document.SectionCount();
    if (count > 0) {
        Check(document.RemoveSection(document.SectionAt(count - 1)->Name()) == 1);
        Check(document.SectionCount() == count - 1);
    }
    return 0;
}
