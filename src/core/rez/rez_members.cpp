#include "src/core/rez/rez_members.h"

#include "src/core/rez/rez_archive.h"
#include "src/core/rez/rez_names.h"

namespace {

// Walks one directory: its members as "<prefix><name>.<type>", then its subdirectories. Names
// come from the archive, which may be damaged or hostile: one that could not be a file name
// (a separator, a step up) ends the walk as a failure, as unpacking would refuse it.
bool WalkDirectory(RezDirectory& directory, const std::string& prefix, const RezMemberVisit& visit) {
    for (RezTypeGroup* group = directory.FirstTypeGroup(); group != nullptr;
         group = directory.NextTypeGroup(group)) {
        char typeText[5];
        RezArchive::TypeCodeToText(group->Code(), typeText);
        for (RezResource* resource = group->FirstResource(); resource != nullptr;
             resource = group->NextResource(resource)) {
            const std::string leaf = resource->Name() + "." + typeText;
            if (!IsSafeArchiveName(resource->Name()) || !IsSafeArchiveName(leaf)) return false;
            if (!visit(prefix + leaf, resource->Size(), *resource)) return false;
        }
    }
    for (RezDirectory* sub = directory.FirstSubdirectory(); sub != nullptr;
         sub = directory.NextSubdirectory(sub)) {
        if (!IsSafeArchiveName(sub->Name())) return false;
        // A directory without a name unpacks into its parent's folder.
        const std::string inner = sub->Name().empty() ? prefix : prefix + sub->Name() + "\\";
        if (!WalkDirectory(*sub, inner, visit)) return false;
    }
    return true;
}

}  // namespace

bool WalkRezMembers(const char* archive, const RezMemberVisit& visit) {
    RezArchive opened;
    if (!opened.Open(archive, 1, 0, 0)) return false;
    RezDirectory* root = opened.GetRootDirectory();
    const bool walked = root != nullptr && WalkDirectory(*root, std::string(), visit);
    opened.Close();
    return walked;
}
