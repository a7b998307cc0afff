#pragma once

#include "corvel_domain/core/domain_error.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/instant.h"
#include "corvel_domain/core/local_date.h"
#include "corvel_domain/management_scope/management_scope_descriptor.h"

#include <QList>
#include <QString>

#include <expected>
#include <optional>
#include <utility>

namespace corvel::domain {

// A named marker that can be placed on calendar days, such as an event that explains a month.
class DateTagRecord {
public:
    struct Fields {
        DomainId id;
        DomainId portfolioId;
        QString stableTagId{};
        QString displayName{};
        std::optional<QString> notes{};
        Instant createdAt;
        Instant updatedAt;
        std::optional<Instant> archivedAt{};
    };

    // Refuses an empty stable tag id or display name.
    static std::expected<DateTagRecord, DomainError> create(Fields fields);

    const Fields& fields() const { return fields_; }

private:
    explicit DateTagRecord(Fields fields) : fields_(std::move(fields)) {}
    Fields fields_;
};

// One tag placed on one day for one scope.
class DateTagAssignmentRecord {
public:
    struct Fields {
        DomainId id;
        DomainId portfolioId;
        DomainId dateTagId;
        LocalDate localDate;
        // Portfolio, property group or property.
        ManagementScopeDescriptor scope;
        Instant createdAt;
        std::optional<Instant> archivedAt{};
    };

    // Refuses a selected-properties scope ("scope").
    static std::expected<DateTagAssignmentRecord, DomainError> create(Fields fields);

    const Fields& fields() const { return fields_; }
    bool isActive() const { return !fields_.archivedAt.has_value(); }
    // Same tag, day, scope kind and scope target.
    bool sharesSlotWith(const DateTagAssignmentRecord& other) const;

private:
    explicit DateTagAssignmentRecord(Fields fields) : fields_(std::move(fields)) {}
    Fields fields_;
};

// At most one active assignment exists per tag, day, scope kind and target: the active
// assignment among `existing` that a new active `candidate` would collide with, if any.
// Archived assignments and the candidate's own id never collide.
std::optional<DomainId> activeDateTagAssignmentConflict(
    const QList<DateTagAssignmentRecord>& existing, const DateTagAssignmentRecord& candidate);

}  // namespace corvel::domain
