#pragma once

#include <QString>

#include <cstdint>

namespace corvel::domain {

// Asked before the workspace database is opened: is there room to open it?
class StorageCapacityProbe {
public:
    virtual ~StorageCapacityProbe() = default;
    virtual bool hasCapacityForDatabaseOpen() const = 0;
};

// Measures the free bytes of the volume that holds the private storage folder; a folder that
// cannot be measured counts as no capacity rather than as room.
class VolumeStorageCapacityProbe final : public StorageCapacityProbe {
public:
    VolumeStorageCapacityProbe(QString storagePath, std::int64_t minimumFreeBytes);
    bool hasCapacityForDatabaseOpen() const override;

private:
    QString storagePath_;
    std::int64_t minimumFreeBytes_;
};

}  // namespace corvel::domain
