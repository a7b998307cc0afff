#pragma once

#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/imports/import_enums.h"
#include "corvel_workflows/imports/contracts/import_result_code.h"
#include "corvel_workflows/imports/csv/csv_profile_vocabulary.h"
#include "corvel_workflows/imports/csv/import_normalized_row.h"
#include "corvel_workflows/imports/normalization/import_normalization_vocabulary.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace corvel::workflows {

struct ImportNormalizationIssue {
    domain::ImportNormalizationIssueCode code;
    ImportNormalizationIssueSeverity severity;
    std::optional<ImportResultCode> resultCode;

    friend bool operator==(const ImportNormalizationIssue&,
                           const ImportNormalizationIssue&) = default;
};

// Where the guided listing mapping resumes for a row whose listing still needs a decision.
struct ImportMappingResumeHandoff {
    QString sourceListingKey;

    friend bool operator==(const ImportMappingResumeHandoff&,
                           const ImportMappingResumeHandoff&) = default;
};

// The mapping decision of one row.
struct ImportRowMappingSnapshot {
    QString sourceListingKey;
    domain::ImportListingMappingState state = domain::ImportListingMappingState::invalid;
    std::optional<domain::DomainId> mappingId;
    std::optional<std::int64_t> mappingVersion;
    // The found listing's id, else the mapping's.
    std::optional<domain::DomainId> propertyId;
    // The found listing's version.
    std::optional<std::int64_t> propertyVersion;
    // The context fingerprint the decision was made against.
    QString mappingSnapshotFingerprint;
    // Present unless the state is mappedActive.
    std::optional<ImportMappingResumeHandoff> resumeHandoff;

    bool permitsCommit() const { return state == domain::ImportListingMappingState::mappedActive; }

    friend bool operator==(const ImportRowMappingSnapshot&,
                           const ImportRowMappingSnapshot&) = default;
};

// A financial record a row proposes. The desktop never attaches an estimated payout breakdown:
// it has no fee schedules to estimate one from.
struct ImportProposedFinancialRecord {
    domain::ImportFinancialComponent component;
    std::int64_t amountMinor = 0;
    QString currency;
    std::optional<QString> transactionDate;

    friend bool operator==(const ImportProposedFinancialRecord&,
                           const ImportProposedFinancialRecord&) = default;
};

struct ImportProposedNight {
    QString date;
    // Left empty by the planner.
    std::optional<std::int64_t> amountMinor;
    QString currency;
    domain::ImportNightlyProvenance provenance;

    friend bool operator==(const ImportProposedNight&, const ImportProposedNight&) = default;
};

struct ImportProposedStay {
    domain::DomainId propertyId;
    QString checkIn;
    // Exclusive.
    QString checkOut;
    // The sum of the row's accommodation revenue.
    std::int64_t accommodationAmountMinor = 0;
    QString currency;
    domain::ImportNightlyProvenance provenance;
    // In date order.
    QList<ImportProposedNight> nights;
    // The row's profile version.
    QString nightlySourceVersion;

    friend bool operator==(const ImportProposedStay&, const ImportProposedStay&) = default;
};

// What one source row proposes, and what holds it back.
struct ImportProposedRow {
    qint64 rowIndex = 0;
    QString profileId;
    QString profileVersion;
    ImportRowClass rowClass = ImportRowClass::unsupported;
    QString rowFingerprint;
    std::optional<QString> bookingReference;
    ImportRowMappingSnapshot mapping;
    // In component order.
    QList<ImportProposedFinancialRecord> records;
    std::optional<ImportProposedStay> stay;
    // In the order raised.
    QList<ImportNormalizationIssue> issues;
    std::optional<QString> sourceCheckIn;
    std::optional<QString> sourceCheckOut;
    std::optional<QString> bookedOn;
    std::optional<QString> confirmationNumber;
    std::optional<QString> payoutReference;
    ImportRowAttributes sourceEvidence;

    // Mapped to an active listing and free of blocking issues.
    bool canCommit() const;

    friend bool operator==(const ImportProposedRow&, const ImportProposedRow&) = default;
};

// The rows planned onto the portfolio's listings, pinned by a fingerprint of the rows and of the
// authority they were planned against. Never changed after it is built.
class ImportNormalizationPlan {
public:
    // Computes the plan fingerprint and the sorted result codes from the rows.
    ImportNormalizationPlan(domain::DomainId portfolioId, QString mappingSnapshotFingerprint,
                            QList<ImportProposedRow> rows);

    const domain::DomainId& portfolioId() const { return m_portfolioId; }
    const QString& mappingSnapshotFingerprint() const { return m_mappingSnapshotFingerprint; }
    // 64 lower-case hex digits.
    const QString& planFingerprint() const { return m_planFingerprint; }
    // One per request row, in request order.
    const QList<ImportProposedRow>& rows() const { return m_rows; }
    // The distinct result codes of all issues, sorted by code text.
    const QList<ImportResultCode>& resultCodes() const { return m_resultCodes; }

private:
    domain::DomainId m_portfolioId;
    QString m_mappingSnapshotFingerprint;
    QList<ImportProposedRow> m_rows;
    QString m_planFingerprint;
    QList<ImportResultCode> m_resultCodes;
};

}  // namespace corvel::workflows
