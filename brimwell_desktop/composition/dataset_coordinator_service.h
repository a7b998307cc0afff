#pragma once

#include "brimwell_desktop/composition/service_outcome.h"

#include <functional>
#include <memory>

namespace corvel::data {
class DesktopDatabaseOwner;
}

namespace brimwell::desktop {

// The coordinator of dataset restores for one database owner.
class DatasetCoordinatorService {
public:
    virtual ~DatasetCoordinatorService() = default;
    virtual std::shared_ptr<corvel::data::DesktopDatabaseOwner> owner() const = 0;
    virtual QFuture<ServiceOutcome> resume() = 0;
};

}  // namespace brimwell::desktop
