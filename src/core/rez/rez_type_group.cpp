/*
 * Keeps one directory's resources of a single type in a hash table. The resource objects are
 * borrowed from the archive's pool, and each is given back when it is removed or when the group is
 * destroyed.
 */
#include "src/core/rez/rez_type_group.h"

#include "src/core/rez/rez_archive.h"

RezTypeGroup::RezTypeGroup(RezDirectory& directory, uint32_t code)
    : code_(code), directory_(directory) {}

RezTypeGroup::~RezTypeGroup() {
    // Takes the first node each time, because removing a node would break a walk that goes on with
    // Next.
    while (RezHashNode* node = resources_.First()) {
        resources_.Remove(node);
        directory_.Archive().ReturnResource(static_cast<RezResource*>(node));
    }
}

RezResource* RezTypeGroup::FirstResource() const {
    return static_cast<RezResource*>(resources_.First());
}

RezResource* RezTypeGroup::NextResource(const RezResource* previous) const {
    return static_cast<RezResource*>(resources_.Next(previous));
}

RezResource* RezTypeGroup::FindResource(const char* name) const {
    return static_cast<RezResource*>(resources_.FindByName(name));
}

void RezTypeGroup::Insert(RezResource* resource) { resources_.Insert(resource); }

void RezTypeGroup::Remove(RezResource* resource) {
    resources_.Remove(resource);
    directory_.Archive().ReturnResource(resource);
}
