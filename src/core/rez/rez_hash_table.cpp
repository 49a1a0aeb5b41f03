/*
 * Keeps RezHashNode objects in buckets of doubly linked lists threaded through the nodes' own
 * fields, so the table allocates nothing per element and deletes none. Insert and Remove work
 * through the bucket index stored in each node. First and Next walk the buckets upward with
 * FirstFrom. The finds scan a single bucket, which works only while HashValue returns the name
 * length for named nodes and the code for coded ones.
 */
#include "src/core/rez/rez_hash_table.h"

#include "src/core/rez/rez_names.h"

// A count of zero becomes one, so the modulo in Insert and the finds never divides by zero.
RezHashTable::RezHashTable(uint32_t bucketCount) : buckets_(bucketCount == 0 ? 1 : bucketCount) {}

void RezHashTable::Insert(RezHashNode* node) {
    node->table_ = this;
    // Remove and Next use this stored index instead of calling HashValue again.
    node->bucket_ = node->HashValue() % buckets_.size();
    Bucket& bucket = buckets_[node->bucket_];
    node->previous_ = nullptr;
    node->next_ = bucket.head;
    if (bucket.head != nullptr) bucket.head->previous_ = node;
    else bucket.tail = node;
    bucket.head = node;
}

void RezHashTable::Remove(RezHashNode* node) {
    // A node that is not linked into this table is ignored, so a second Remove of the same node
    // does nothing.
    if (node->table_ != this) return;
    Bucket& bucket = buckets_[node->bucket_];
    if (node->previous_ != nullptr) node->previous_->next_ = node->next_;
    else bucket.head = node->next_;
    if (node->next_ != nullptr) node->next_->previous_ = node->previous_;
    else bucket.tail = node->previous_;
    node->next_ = node->previous_ = nullptr;
    node->table_ = nullptr;
}

RezHashNode* RezHashTable::FirstFrom(uint32_t bucket) const {
    for (; bucket < buckets_.size(); ++bucket) {
        if (buckets_[bucket].head != nullptr) return buckets_[bucket].head;
    }
    return nullptr;
}

RezHashNode* RezHashTable::First() const { return FirstFrom(0); }

RezHashNode* RezHashTable::Next(const RezHashNode* node) const {
    if (node->next_ != nullptr) return node->next_;
    // At the end of a bucket the walk moves on to the next non-empty bucket: a node last in bucket
    // 2 is followed by the head of bucket 3 or later.
    return FirstFrom(node->bucket_ + 1);
}

RezHashNode* RezHashTable::FindByName(const char* name) const {
    if (name == nullptr) return nullptr;
    const std::string_view key(name);
    const CodePageTable& table = CurrentCodePage();
    // Names that match have the same length, so they share a bucket.
    for (RezHashNode* node = buckets_[key.size() % buckets_.size()].head; node != nullptr;
         node = node->next_) {
        if (EqualIgnoringCase(node->KeyName(), key, table)) return node;
    }
    return nullptr;
}

RezHashNode* RezHashTable::FindByCode(uint32_t code) const {
    for (RezHashNode* node = buckets_[code % buckets_.size()].head; node != nullptr;
         node = node->next_) {
        // The bucket chosen from `code` matches Insert's only because HashValue of a coded node
        // returns its code.
        if (node->KeyCode() == code) return node;
    }
    return nullptr;
}
