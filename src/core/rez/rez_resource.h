#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "src/core/rez/rez_hash_table.h"

class RezDirectory;
class RezFile;
class RezTypeGroup;

// A named, typed block of bytes in a directory. The bytes stay in the file until LoadData asks
// for them and are released by UnloadData; commands hold one resource's bytes at a time.
// Resource objects come from the archive's pool and are lent to type groups.
class RezResource final : public RezHashNode {
public:
    RezResource() = default;

    uint32_t HashValue() const override { return static_cast<uint32_t>(name_.size()); }
    std::string_view KeyName() const override { return name_; }

    const std::string& Name() const { return name_; }
    uint32_t Type() const;
    uint32_t Size() const { return size_; }
    uint32_t Position() const { return position_; }
    uint32_t Time() const { return time_; }
    void SetTime(uint32_t time) { time_ = time; }
    RezDirectory* Directory() const { return directory_; }
    RezFile* File() const { return file_; }

    // The bytes, read if needed; none for a size of 0, when memory runs out, when the archive
    // holds no copy, or when the read comes back short.
    uint8_t* LoadData();
    int UnloadData();
    // A fresh buffer of `size` bytes for the caller to fill; the stored copy is forgotten. None
    // when memory runs out.
    uint8_t* AllocateData(uint32_t size);
    // Stores the loaded bytes in the file: 1 on success, 0 when the write fails.
    int SaveData();

private:
    friend class RezDirectory;
    friend class RezArchive;

    void Fill(std::string_view name, RezTypeGroup* group, RezDirectory* directory, RezFile* file);
    void Reset();
    void Touch();

    std::string name_;
    RezTypeGroup* group_ = nullptr;
    uint32_t time_ = 0;
    uint32_t size_ = 0;
    RezDirectory* directory_ = nullptr;
    uint32_t position_ = 0;  // 0: no copy of the data stored yet
    RezFile* file_ = nullptr;
    std::unique_ptr<uint8_t[]> data_;
};
