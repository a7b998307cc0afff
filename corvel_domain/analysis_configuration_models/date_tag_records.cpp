#include "corvel_domain/analysis_configuration_models/date_tag_records.h"

#include "corvel_domain/analysis_configuration_models/persisted_analysis_scope.h"
#include "corvel_domain/configuration_history_models/configuration_text_rules.h"
#include "corvel_domain/document_processing/record_checks.h"

namespace corvel::domain {

std::expected<DateTagRecord, DomainError> DateTagRecord::create(Fields fields) {
    return record_checks::Checks()
        .require("stableTagId", !fields.stableTagId.isEmpty(), QStringLiteral("Must not be empty."))
        .require("displayName", configuration_rules::isDisplayText(fields.displayName),
                 QStringLiteral("Must not be empty."))
        .finish(DateTagRecord(std::move(fields)));
}

std::expected<DateTagAssignmentRecord, DomainError> DateTagAssignmentRecord::create(Fields fields) {
    return record_checks::Checks()
        .require("scope", isAnalysisScopeKind(fields.scope.kind()),
                 QStringLiteral("Must be the portfolio, a property group or a property."))
        .finish(DateTagAssignmentRecord(std::move(fields)));
}

bool DateTagAssignmentRecord::sharesSlotWith(const DateTagAssignmentRecord& other) const {
    const Fields& a = fields_;
    const Fields& b = other.fields_;
    return a.dateTagId == b.dateTagId && a.localDate == b.localDate &&
           a.scope.kind() == b.scope.kind() && a.scope.targetId() == b.scope.targetId();
}

std::optional<DomainId> activeDateTagAssignmentConflict(
    const QList<DateTagAssignmentRecord>& existing, const DateTagAssignmentRecord& candidate) {
    if (!candidate.isActive()) {
        return std::nullopt;
    }
    for (const DateTagAssignmentRecord& assignment : existing) {
        if (assignment.isActive() && assignment.fields().id != candidate.fields().id &&
            assignment.sharesSlotWith(candidate)) {
            return assignment.fields().id;
        }
    }
    return std::nullopt;
}

}  // namespace corvel::domain
