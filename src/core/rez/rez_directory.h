#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "src/core/rez/rez_hash_table.h"

class RezArchive;
class RezResource;
class RezTypeGroup;

// A directory of an archive: its subdirectories and its type groups. It owns both.
class RezDirectory final : public RezHashNode {
public:
    static constexpr uint32_t kSubdirectoryBuckets = 5;
    static constexpr uint32_t kTypeGroupBuckets = 9;

    RezDirectory(RezArchive& archive, RezDirectory* parent, std::string_view name,
                 uint32_t position, uint32_t size, uint32_t time);
    ~RezDirectory() override;

    uint32_t HashValue() const override { return static_cast<uint32_t>(name_.size()); }
    std::string_view KeyName() const override { return name_; }

    const std::string& Name() const { return name_; }
    RezArchive& Archive() const { return archive_; }
    RezDirectory* Parent() const { return parent_; }
    uint32_t Position() const { return position_; }
    uint32_t ListingSize() const { return size_; }
    uint32_t Time() const { return time_; }

    // None when a subdirectory of that name (letter case aside) exists, or memory runs out.
    RezDirectory* AddSubdirectory(const char* name);
    RezDirectory* FindSubdirectory(const char* name) const;
    RezDirectory* FirstSubdirectory() const;
    RezDirectory* NextSubdirectory(const RezDirectory* previous) const;

    RezTypeGroup* FirstTypeGroup() const;
    RezTypeGroup* NextTypeGroup(const RezTypeGroup* previous) const;
    // The group of that type, created when missing; none when memory runs out.
    RezTypeGroup* GetTypeGroup(uint32_t code);

    RezResource* FindResource(const char* name, uint32_t code) const;
    // None when the group already holds that name (letter case aside). The ID is not kept.
    RezResource* CreateResource(uint32_t id, const char* name, uint32_t code);

private:
    friend class RezArchive;
    friend class RezResource;

    // A subdirectory as found in a listing: no time stamp of its own, no largest-name update.
    RezDirectory* AddListedSubdirectory(std::string_view name, uint32_t position, uint32_t size,
                                        uint32_t time);
    void SetListing(uint32_t position, uint32_t size) {
        position_ = position;
        size_ = size;
    }

    std::string name_;
    uint32_t position_;
    uint32_t size_;
    uint32_t time_;
    RezArchive& archive_;
    RezDirectory* parent_;
    RezHashTable subdirectories_{kSubdirectoryBuckets};
    RezHashTable typeGroups_{kTypeGroupBuckets};
};
