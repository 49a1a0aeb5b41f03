#pragma once

#include <cstdint>
#include <vector>

#include "src/core/release/name_compare.h"

// A hash index over a list of names that answers "the first position, in list order, whose name
// equals this one without regard to case" (as the system compares them) in constant time on
// average. The update compares two
// file lists of up to some hundred thousand entries name by name; a linear search there would
// make it quadratic.
//
// The index keeps positions only; the caller hands in the list's names through `nameAt`
// (position -> const char*) both when building and when looking up. Rebuild it whenever the
// list changes.
class NameIndex {
public:
    // Returns how many names equal an earlier one (0 when all are distinct).
    template <class NameAt>
    int Build(int count, NameAt nameAt) {
        const CodePageTable& table = CurrentCodePage();
        Reset(count);
        int repeated = 0;
        for (int position = 0; position < count; ++position) {
            const char* name = nameAt(position);
            const uint64_t hash = HashIgnoringCase(name, table);
            Slot* slot =
                Probe(hash, [&](int other) { return EqualsIgnoringCase(nameAt(other), name); });
            // An earlier position of the same name keeps its place: the first one wins.
            if (slot->position == kEmpty) *slot = Slot{Tag(hash), position};
            else ++repeated;
        }
        return repeated;
    }

    // The first position whose name equals `name`, or -1.
    template <class NameAt>
    int Find(const char* name, NameAt nameAt) const {
        if (slots_.empty()) return -1;
        const CodePageTable& table = CurrentCodePage();
        const Slot* slot = Probe(HashIgnoringCase(name, table), [&](int other) {
            return EqualsIgnoringCase(nameAt(other), name);
        });
        return slot->position == kEmpty ? -1 : slot->position;
    }

    void Clear() { slots_.clear(); }

private:
    static constexpr int kEmpty = -1;
    struct Slot {
        uint32_t tag;
        int position;
    };

    static uint32_t Tag(uint64_t hash) { return static_cast<uint32_t>(hash >> 32); }

    void Reset(int count) {
        size_t capacity = 16;
        while (capacity < static_cast<size_t>(count) * 2) capacity *= 2;
        slots_.assign(capacity, Slot{0, kEmpty});
    }

    // The slot that holds the name, or the empty slot where it would go. The table is never more
    // than half full, so the walk always ends.
    template <class Same>
    Slot* Probe(uint64_t hash, Same same) {
        const size_t mask = slots_.size() - 1;
        for (size_t at = static_cast<size_t>(hash) & mask;; at = (at + 1) & mask) {
            Slot& slot = slots_[at];
            if (slot.position == kEmpty) return &slot;
            if (slot.tag == Tag(hash) && same(slot.position)) return &slot;
        }
    }
    template <class Same>
    const Slot* Probe(uint64_t hash, Same same) const {
        return const_cast<NameIndex*>(this)->Probe(hash, same);
    }

    std::vector<Slot> slots_;
};
