#include "src/core/rez/rez_resource.h"

#include <new>

#include "src/core/rez/rez_archive.h"

uint32_t RezResource::Type() const { return group_ != nullptr ? group_->Code() : 0; }

void RezResource::Fill(std::string_view name, RezTypeGroup* group, RezDirectory* directory,
                       RezFile* file) {
    name_ = name;
    group_ = group;
    directory_ = directory;
    file_ = file;
    size_ = 0;
    position_ = 0;
    time_ = 0;
    data_.reset();
}

void RezResource::Reset() { Fill({}, nullptr, nullptr, nullptr); }

void RezResource::Touch() {
    const uint32_t now = RezTimeNow();
    time_ = now;
    directory_->time_ = now;
    directory_->Archive().modificationTime_ = now;
}

uint8_t* RezResource::LoadData() {
    if (data_) return data_.get();
    if (size_ == 0 || file_ == nullptr) return nullptr;
    // Position 0 in the archive file means that no copy is stored (its source could not be read
    // when it was packed, or its listing pointed outside the file): reading there would hand out
    // the header as if it were the resource. Folder entry files hold their resource at 0.
    if (position_ == 0 && file_ == directory_->Archive().MainFile()) return nullptr;
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size_]);
    if (!bytes || file_->Read(position_, 0, size_, bytes.get()) != size_) return nullptr;
    data_ = std::move(bytes);
    return data_.get();
}

int RezResource::UnloadData() {
    data_.reset();
    return 1;
}

uint8_t* RezResource::AllocateData(uint32_t size) {
    data_.reset();
    size_ = size;
    data_.reset(new (std::nothrow) uint8_t[size]);
    position_ = 0;
    directory_->Archive().sorted_ = 0;
    Touch();
    return data_.get();
}

int RezResource::SaveData() {
    if (size_ == 0) return 1;
    if (!data_ || file_ == nullptr) return 0;
    RezArchive& archive = directory_->Archive();
    if (position_ == 0) {
        archive.sorted_ = 0;
        // Beyond 4 GiB the archive cannot address its data: that is a full disk for the format.
        if (!archive.RoomFor(size_)) {
            archive.OnDiskError();
            return 0;
        }
        const uint32_t at = archive.nextWritePosition_;
        if (file_->Write(at, 0, size_, data_.get()) != size_) return 0;
        position_ = at;
        archive.nextWritePosition_ = at + size_;
    } else if (file_->Write(position_, 0, size_, data_.get()) != size_) {
        return 0;
    }
    Touch();
    return 1;
}
