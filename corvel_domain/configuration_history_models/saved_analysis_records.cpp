#include "corvel_domain/configuration_history_models/saved_analysis_records.h"

#include "corvel_domain/configuration_history_models/configuration_text_rules.h"
#include "corvel_domain/core/local_date.h"
#include "corvel_domain/document_processing/record_checks.h"

namespace corvel::domain {
namespace {

namespace rules = configuration_rules;
using record_checks::Checks;

const QString kMustNotBeEmpty = QStringLiteral("Must not be empty.");
const QString kJsonArray = QStringLiteral("Must be a JSON array.");

// Start and exclusive end as date texts, the end after the start.
bool isPeriod(const QString& start, const QString& endExclusive) {
    const auto first = LocalDate::parse(start);
    const auto end = LocalDate::parse(endExclusive);
    return first.has_value() && end.has_value() && end->isAfter(*first);
}

Checks& periodChecks(Checks& checks, const char* presetField, const QString& presetId,
                     const char* periodField, const QString& start, const QString& endExclusive) {
    return checks.require(presetField, !presetId.isEmpty(), kMustNotBeEmpty)
        .require(periodField, isPeriod(start, endExclusive),
                 QStringLiteral("Must be two dates with the end after the start."));
}

// Shared by the saved comparison and its save command, whose fields carry the same names.
template <typename F>
Checks comparisonChecks(const F& f) {
    Checks checks;
    checks.require("displayName", rules::isDisplayText(f.displayName), kMustNotBeEmpty);
    periodChecks(checks, "periodAPresetId", f.periodAPresetId, "periodA", f.periodAStart,
                 f.periodAEndExclusive);
    periodChecks(checks, "periodBPresetId", f.periodBPresetId, "periodB", f.periodBStart,
                 f.periodBEndExclusive);
    checks
        .require("selectionJson", rules::isJsonText(f.selectionJson),
                 QStringLiteral("Must be a JSON text."))
        .require("metricIdsJson", rules::isJsonArrayText(f.metricIdsJson), kJsonArray)
        .require("categoryIdsJson", rules::isJsonArrayText(f.categoryIdsJson), kJsonArray)
        .require("basisId", !f.basisId.isEmpty(), kMustNotBeEmpty)
        .require("provenanceFiltersJson", rules::isJsonArrayText(f.provenanceFiltersJson),
                 kJsonArray)
        .require("dateTagIdsJson", rules::isJsonArrayText(f.dateTagIdsJson), kJsonArray)
        .atLeast("configurationVersion", f.configurationVersion, 1);
    return checks;
}

}  // namespace

std::expected<SavedComparisonRecord, DomainError> SavedComparisonRecord::create(Fields fields) {
    return comparisonChecks(fields).finish(SavedComparisonRecord(std::move(fields)));
}

std::expected<SavedRankingRecord, DomainError> SavedRankingRecord::create(Fields fields) {
    Checks checks;
    checks.require("displayName", rules::isDisplayText(fields.displayName), kMustNotBeEmpty)
        .require("entityTypeId", !fields.entityTypeId.isEmpty(), kMustNotBeEmpty);
    periodChecks(checks, "periodPresetId", fields.periodPresetId, "period", fields.periodStart,
                 fields.periodEndExclusive)
        .require("metricId", !fields.metricId.isEmpty(), kMustNotBeEmpty)
        .require("categoryId", !fields.categoryId || !fields.categoryId->isEmpty(), kMustNotBeEmpty)
        .require("basisId", !fields.basisId.isEmpty(), kMustNotBeEmpty)
        .require("directionId", !fields.directionId.isEmpty(), kMustNotBeEmpty)
        .require("sharedCostHandlingId", !fields.sharedCostHandlingId.isEmpty(), kMustNotBeEmpty)
        .require("tiePolicyId", !fields.tiePolicyId.isEmpty(), kMustNotBeEmpty)
        .require("unavailablePolicyId", !fields.unavailablePolicyId.isEmpty(), kMustNotBeEmpty)
        .require("overlapDisclosureJson", rules::isJsonText(fields.overlapDisclosureJson),
                 QStringLiteral("Must be a JSON text."))
        .atLeast("configurationVersion", fields.configurationVersion, 1);
    return checks.finish(SavedRankingRecord(std::move(fields)));
}

std::expected<SaveComparisonCommand, DomainError> SaveComparisonCommand::create(Fields fields) {
    return comparisonChecks(fields).finish(SaveComparisonCommand(std::move(fields)));
}

std::expected<RenameSavedComparisonCommand, DomainError> RenameSavedComparisonCommand::create(
    Fields fields) {
    return Checks()
        .require("newName", rules::isDisplayText(fields.newName), kMustNotBeEmpty)
        .finish(RenameSavedComparisonCommand(std::move(fields)));
}

std::expected<DuplicateSavedComparisonCommand, DomainError> DuplicateSavedComparisonCommand::create(
    Fields fields) {
    return Checks()
        .require("copyName", rules::isDisplayText(fields.copyName), kMustNotBeEmpty)
        .finish(DuplicateSavedComparisonCommand(std::move(fields)));
}

std::expected<DeleteSavedComparisonCommand, DomainError> DeleteSavedComparisonCommand::create(
    Fields fields) {
    return Checks().finish(DeleteSavedComparisonCommand(std::move(fields)));
}

std::expected<SetSavedComparisonArchivedCommand, DomainError>
SetSavedComparisonArchivedCommand::create(Fields fields) {
    return Checks().finish(SetSavedComparisonArchivedCommand(std::move(fields)));
}

}  // namespace corvel::domain
