#pragma once

#include "corvel_domain/imports/import_enums.h"
#include "corvel_workflows/imports/contracts/import_result_code.h"
#include "corvel_workflows/imports/csv/csv_profile_vocabulary.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

namespace corvel::workflows {

// One money component of a normalised row.
struct ImportNormalizedComponent {
    domain::ImportFinancialComponent kind;
    std::int64_t minorUnits = 0;
    QString currencyCode;

    friend bool operator==(const ImportNormalizedComponent&,
                           const ImportNormalizedComponent&) = default;
};

// Safe source values and notes of a row, in the order they were recorded.
using ImportRowAttributes = QList<std::pair<QString, QString>>;

// One source record as dates, cents and hashed identities. Hashes are 64 lower-case hex digits;
// dates are "YYYY-MM-DD". The record number does not enter the fingerprint, so the same data in
// another order keeps its fingerprints.
struct ImportNormalizedRow {
    // Record number in the file; the header is 1.
    qint64 rowIndex = 0;
    QString profileId;
    QString profileVersion;
    ImportRowClass rowClass = ImportRowClass::unsupported;
    QString sourceListingKey;
    QString rowFingerprint;
    std::optional<QString> bookingReference;
    std::optional<QString> transactionDate;
    std::optional<QString> bookingDate;
    // The raw confirmation code, kept only when 1..160 characters long.
    std::optional<QString> confirmationCode;
    // A payout reference whose payout adds up exactly (earnings exports only).
    std::optional<QString> payoutReference;
    std::optional<QString> startDate;
    std::optional<QString> endDate;
    std::optional<QString> currencyCode;
    QList<ImportNormalizedComponent> components;
    ImportRowAttributes attributes;
    // Without repeats, in catalogue order (earnings rows: in the order first raised).
    QList<ImportResultCode> resultCodes;

    friend bool operator==(const ImportNormalizedRow&, const ImportNormalizedRow&) = default;
};

// The semantic key of a field that a row could not read, and why.
struct ImportFieldIssue {
    QString headerKey;
    ImportResultCode code;
    qint64 rowIndex = 0;

    friend bool operator==(const ImportFieldIssue&, const ImportFieldIssue&) = default;
};

}  // namespace corvel::workflows
