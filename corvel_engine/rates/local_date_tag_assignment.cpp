#include "corvel_engine/rates/local_date_tag_assignment.h"

#include "corvel_engine/contracts/stable_finance_id.h"

namespace corvel::engine {

RateAnalyticsOutcome<LocalDateTagAssignment> LocalDateTagAssignment::create(
    const QString& assignmentId, const LocalDate& localDate, const QString& propertyId,
    const QString& tagId) {
    if (!isStableFinanceId(assignmentId) || !isStableFinanceId(tagId) ||
        !isStableFinanceId(propertyId)) {
        return rateAnalyticsRejected(RateAnalyticsFailureCode::malformedStableId,
                                     "local_date_tag_assignment_create");
    }
    return LocalDateTagAssignment(assignmentId, tagId, propertyId, localDate);
}

base::JsonObject LocalDateTagAssignment::toJson() const {
    return base::JsonObject{
        {QStringLiteral("assignment_id"), assignmentId_},
        {QStringLiteral("tag_id"), tagId_},
        {QStringLiteral("property_id"), propertyId_},
        {QStringLiteral("local_date"), localDate_.toIso8601String()},
    };
}

}  // namespace corvel::engine
