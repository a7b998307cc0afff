#pragma once

#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/instant.h"
#include "corvel_domain/properties/property_records.h"

#include <QString>

#include <optional>

namespace corvel::workflows {

// A group as the group services hand it to the desktop: the stored record without its creation
// and update times.
struct PropertyGroupContractRecord {
    domain::DomainId id;
    domain::DomainId portfolioId;
    QString displayName;
    std::optional<QString> notes;
    int displayOrder = 0;
    int version = 1;
    std::optional<domain::Instant> archivedAt;

    static PropertyGroupContractRecord fromRecord(const domain::PropertyGroupRecord& record) {
        return {record.id,         record.portfolio_id,  record.display_name,
                record.notes,      record.display_order, record.version,
                record.archived_at};
    }

    friend bool operator==(const PropertyGroupContractRecord&,
                           const PropertyGroupContractRecord&) = default;
};

}  // namespace corvel::workflows
