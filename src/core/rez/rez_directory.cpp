/*
 * Builds and walks one directory of an archive's tree, keeping its subdirectories and its type
 * groups in two hash tables of RezHashNode and casting each found node back to its concrete type.
 * Subdirectories read from a listing come in with their listing position and size. Subdirectories
 * added by name get an empty listing and the current time, and the archive hears their name
 * length. Resources are made inside the type group for their code from a resource object the
 * archive hands out. The destructor deletes every subdirectory and group still held.
 */
#include "src/core/rez/rez_directory.h"

#include <cstring>
#include <new>

#include "src/core/rez/rez_archive.h"

RezDirectory::RezDirectory(RezArchive& archive, RezDirectory* parent, std::string_view name,
                           uint32_t position, uint32_t size, uint32_t time)
    : name_(name), position_(position), size_(size), time_(time), archive_(archive),
      parent_(parent) {}

RezDirectory::~RezDirectory() {
    // Each node is unlinked before it is deleted, so the table never holds a freed node; deleting
    // a subdirectory runs this destructor on its own children in turn.
    while (RezHashNode* node = subdirectories_.First()) {
        subdirectories_.Remove(node);
        delete static_cast<RezDirectory*>(node);
    }
    while (RezHashNode* node = typeGroups_.First()) {
        typeGroups_.Remove(node);
        delete static_cast<RezTypeGroup*>(node);
    }
}

RezDirectory* RezDirectory::AddListedSubdirectory(std::string_view name, uint32_t position,
                                                  uint32_t size, uint32_t time) {
    // With nothrow, running out of memory gives the caller null instead of an exception; a
    // duplicate name is not checked here.
    auto* directory = new (std::nothrow) RezDirectory(archive_, this, name, position, size, time);
    if (directory != nullptr) subdirectories_.Insert(directory);
    return directory;
}

RezDirectory* RezDirectory::AddSubdirectory(const char* name) {
    // A second subdirectory of the same name is refused before anything is made.
    if (name == nullptr || FindSubdirectory(name) != nullptr) return nullptr;
    // Position and size 0: a new directory has no listing on disk yet.
    RezDirectory* directory = AddListedSubdirectory(name, 0, 0, RezTimeNow());
    // The archive hears the name length only when the directory was really made.
    if (directory != nullptr) archive_.NoteDirectoryName(std::strlen(name));
    return directory;
}

RezDirectory* RezDirectory::FindSubdirectory(const char* name) const {
    return static_cast<RezDirectory*>(subdirectories_.FindByName(name));
}

RezDirectory* RezDirectory::FirstSubdirectory() const {
    return static_cast<RezDirectory*>(subdirectories_.First());
}

RezDirectory* RezDirectory::NextSubdirectory(const RezDirectory* previous) const {
    return static_cast<RezDirectory*>(subdirectories_.Next(previous));
}

RezTypeGroup* RezDirectory::FirstTypeGroup() const {
    return static_cast<RezTypeGroup*>(typeGroups_.First());
}

RezTypeGroup* RezDirectory::NextTypeGroup(const RezTypeGroup* previous) const {
    return static_cast<RezTypeGroup*>(typeGroups_.Next(previous));
}

RezTypeGroup* RezDirectory::GetTypeGroup(uint32_t code) {
    // A code seen before returns its existing group, so each code has at most one group in a
    // directory.
    if (RezHashNode* found = typeGroups_.FindByCode(code)) return static_cast<RezTypeGroup*>(found);
    auto* group = new (std::nothrow) RezTypeGroup(*this, code);
    if (group != nullptr) typeGroups_.Insert(group);
    return group;
}

RezResource* RezDirectory::FindResource(const char* name, uint32_t code) const {
    RezHashNode* group = typeGroups_.FindByCode(code);
    // A missing group means no resource of that type here; unlike GetTypeGroup, this lookup never
    // creates a group.
    return group != nullptr ? static_cast<RezTypeGroup*>(group)->FindResource(name) : nullptr;
}

RezResource* RezDirectory::CreateResource(uint32_t, const char* name, uint32_t code) {
    if (name == nullptr) return nullptr;
    RezTypeGroup* group = GetTypeGroup(code);
    // GetTypeGroup may just have made an empty group, and it stays even when the name turns out to
    // be taken.
    if (group == nullptr || group->FindResource(name) != nullptr) return nullptr;
    // The resource object comes from the archive; when it has none to give, nothing is inserted.
    RezResource* resource = archive_.TakeResource();
    if (resource == nullptr) return nullptr;
    resource->Fill(name, group, this, archive_.MainFile());
    // Set after Fill, so the stamp is the moment of creation whatever Fill left there.
    resource->time_ = RezTimeNow();
    group->Insert(resource);
    archive_.NoteResourceName(std::strlen(name));
    return resource;
}
