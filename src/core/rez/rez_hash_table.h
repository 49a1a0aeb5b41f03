#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

class RezHashTable;

// What a RezHashTable links: subdirectories, type groups and resources derive from it. The hash
// is deliberately cheap (a name's length, or a type code); a directory holds few entries.
class RezHashNode {
public:
    virtual ~RezHashNode() = default;

    // Name length or type code; the table takes it modulo its bucket count.
    virtual uint32_t HashValue() const = 0;
    virtual std::string_view KeyName() const { return {}; }
    virtual uint32_t KeyCode() const { return 0; }

private:
    friend class RezHashTable;
    RezHashNode* next_ = nullptr;
    RezHashNode* previous_ = nullptr;
    RezHashTable* table_ = nullptr;
    uint32_t bucket_ = 0;
};

// Buckets of doubly linked lists. Iteration runs from bucket 0 upwards and, within a bucket,
// from the most recently inserted element: this order is also the order in which the archive
// writes its listings, so it is part of the file format.
class RezHashTable {
public:
    explicit RezHashTable(uint32_t bucketCount);
    RezHashTable(const RezHashTable&) = delete;
    RezHashTable& operator=(const RezHashTable&) = delete;

    void Insert(RezHashNode* node);
    void Remove(RezHashNode* node);
    RezHashNode* First() const;
    RezHashNode* Next(const RezHashNode* node) const;
    // First element whose name matches without regard to letter case (EqualIgnoringCase); none
    // for a missing name.
    RezHashNode* FindByName(const char* name) const;
    RezHashNode* FindByCode(uint32_t code) const;

private:
    struct Bucket {
        RezHashNode* head = nullptr;
        RezHashNode* tail = nullptr;
    };
    RezHashNode* FirstFrom(uint32_t bucket) const;

    std::vector<Bucket> buckets_;
};
