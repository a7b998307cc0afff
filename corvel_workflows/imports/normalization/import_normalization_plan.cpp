#include "corvel_workflows/imports/normalization/import_normalization_plan.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_base/json/json.h"

#include <algorithm>
#include <utility>

namespace corvel::workflows {
namespace {

template <typename T>
base::JsonValue planOptional(const std::optional<T>& value) {
    return value ? base::JsonValue(*value) : base::JsonValue();
}

base::JsonValue planOptionalId(const std::optional<domain::DomainId>& id) {
    return id ? base::JsonValue(id->text()) : base::JsonValue();
}

base::JsonObject planRowJson(const ImportProposedRow& row) {
    base::JsonObject evidence;
    for (const auto& [key, value] : row.sourceEvidence) {
        evidence.insert(key, value);
    }
    base::JsonArray components;
    components.reserve(row.records.size());
    for (const ImportProposedFinancialRecord& record : row.records) {
        components.append(base::JsonObject{
            {QStringLiteral("component"), importFinancialComponentCode(record.component)},
            {QStringLiteral("amount_minor"), record.amountMinor},
            {QStringLiteral("currency"), record.currency},
        });
    }
    base::JsonArray nights;
    if (row.stay) {
        nights.reserve(row.stay->nights.size());
        for (const ImportProposedNight& night : row.stay->nights) {
            nights.append(base::JsonObject{
                {QStringLiteral("date"), night.date},
                {QStringLiteral("amount_minor"), planOptional(night.amountMinor)},
                {QStringLiteral("currency"), night.currency},
                {QStringLiteral("provenance"), importNightlyProvenanceCode(night.provenance)},
            });
        }
    }
    return base::JsonObject{
        {QStringLiteral("index"), static_cast<std::int64_t>(row.rowIndex)},
        {QStringLiteral("profile"), row.profileId},
        {QStringLiteral("profile_version"), row.profileVersion},
        {QStringLiteral("row_class"), importRowClassCode(row.rowClass)},
        {QStringLiteral("row_fingerprint"), row.rowFingerprint},
        {QStringLiteral("source_check_in"), planOptional(row.sourceCheckIn)},
        {QStringLiteral("source_check_out"), planOptional(row.sourceCheckOut)},
        {QStringLiteral("source_evidence"), std::move(evidence)},
        {QStringLiteral("booked_on"), planOptional(row.bookedOn)},
        {QStringLiteral("confirmation_number"), planOptional(row.confirmationNumber)},
        {QStringLiteral("payout_reference"), planOptional(row.payoutReference)},
        {QStringLiteral("mapping_state"), importListingMappingStateCode(row.mapping.state)},
        {QStringLiteral("mapping_id"), planOptionalId(row.mapping.mappingId)},
        {QStringLiteral("mapping_version"), planOptional(row.mapping.mappingVersion)},
        {QStringLiteral("property_id"), planOptionalId(row.mapping.propertyId)},
        {QStringLiteral("property_version"), planOptional(row.mapping.propertyVersion)},
        {QStringLiteral("components"), std::move(components)},
        {QStringLiteral("nights"), std::move(nights)},
    };
}

}  // namespace

bool ImportProposedRow::canCommit() const {
    return mapping.permitsCommit() &&
           std::ranges::none_of(issues, [](const ImportNormalizationIssue& issue) {
               return issue.severity == ImportNormalizationIssueSeverity::blocking;
           });
}

ImportNormalizationPlan::ImportNormalizationPlan(domain::DomainId portfolioId,
                                                 QString mappingSnapshotFingerprint,
                                                 QList<ImportProposedRow> rows)
    : m_portfolioId(std::move(portfolioId)),
      m_mappingSnapshotFingerprint(std::move(mappingSnapshotFingerprint)),
      m_rows(std::move(rows)) {
    QList<ImportResultCode> codes;
    base::JsonArray rowList;
    rowList.reserve(m_rows.size());
    for (const ImportProposedRow& row : m_rows) {
        for (const ImportNormalizationIssue& issue : row.issues) {
            if (issue.resultCode && !codes.contains(*issue.resultCode)) {
                codes.append(*issue.resultCode);
            }
        }
        rowList.append(planRowJson(row));
    }
    m_resultCodes = sortedByCodeText(std::move(codes));
    const base::JsonObject plan{
        {QStringLiteral("context"), m_mappingSnapshotFingerprint},
        {QStringLiteral("rows"), std::move(rowList)},
    };
    m_planFingerprint = base::Sha256::hexDigest(base::writeCompactJson(plan));
}

}  // namespace corvel::workflows
