#pragma once

#include "corvel_engine/rates/rate_analytics_failure.h"
#include "corvel_engine/time/local_date.h"

#include <QString>

namespace corvel::engine {

// One tagged night of one listing.
class LocalDateTagAssignment {
public:
    // `malformedStableId` under "local_date_tag_assignment_create" for a bad id.
    static RateAnalyticsOutcome<LocalDateTagAssignment> create(const QString& assignmentId,
                                                               const LocalDate& localDate,
                                                               const QString& propertyId,
                                                               const QString& tagId);

    const QString& assignmentId() const { return assignmentId_; }
    const QString& tagId() const { return tagId_; }
    const QString& propertyId() const { return propertyId_; }
    const LocalDate& localDate() const { return localDate_; }

    // {"assignment_id", "tag_id", "property_id", "local_date"}
    base::JsonObject toJson() const;

    friend bool operator==(const LocalDateTagAssignment&, const LocalDateTagAssignment&) = default;

private:
    LocalDateTagAssignment(QString assignmentId, QString tagId, QString propertyId,
                           LocalDate localDate)
        : assignmentId_(std::move(assignmentId)),
          tagId_(std::move(tagId)),
          propertyId_(std::move(propertyId)),
          localDate_(localDate) {}

    QString assignmentId_;
    QString tagId_;
    QString propertyId_;
    LocalDate localDate_;
};

}  // namespace corvel::engine
