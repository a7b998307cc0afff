#include "corvel_domain/contracts/services/storage_capacity_probe.h"

#include <QStorageInfo>

namespace corvel::domain {

VolumeStorageCapacityProbe::VolumeStorageCapacityProbe(QString storagePath,
                                                       std::int64_t minimumFreeBytes)
    : storagePath_(std::move(storagePath)), minimumFreeBytes_(minimumFreeBytes) {}

bool VolumeStorageCapacityProbe::hasCapacityForDatabaseOpen() const {
    const QStorageInfo volume(storagePath_);
    if (!volume.isValid() || !volume.isReady()) {
        return false;
    }
    return volume.bytesAvailable() >= minimumFreeBytes_;
}

}  // namespace corvel::domain
