#pragma once

#include <cstdint>

#include "src/core/rez/rez_hash_table.h"

class RezDirectory;
class RezResource;

// The resources of one type in one directory.
class RezTypeGroup final : public RezHashNode {
public:
    static constexpr uint32_t kResourceBuckets = 19;

    RezTypeGroup(RezDirectory& directory, uint32_t code);
    // Hands every resource back to the archive's pool.
    ~RezTypeGroup() override;

    uint32_t HashValue() const override { return code_; }
    uint32_t KeyCode() const override { return code_; }

    uint32_t Code() const { return code_; }
    RezDirectory& Directory() const { return directory_; }

    RezResource* FirstResource() const;
    RezResource* NextResource(const RezResource* previous) const;
    RezResource* FindResource(const char* name) const;
    void Insert(RezResource* resource);
    // Takes the resource out of the group and hands it back to the archive's pool.
    void Remove(RezResource* resource);

private:
    uint32_t code_;
    RezHashTable resources_{kResourceBuckets};
    RezDirectory& directory_;
};
