#pragma once

#include "corvel_workflows/imports/contracts/import_result_code.h"
#include "corvel_workflows/imports/csv/csv_analysis_cancellation_token.h"
#include "corvel_workflows/imports/csv/csv_analysis_progress.h"
#include "corvel_workflows/imports/csv/csv_import_profile.h"
#include "corvel_workflows/imports/csv/import_normalized_row.h"
#include "corvel_workflows/imports/csv/import_parser_profile_descriptor.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace corvel::workflows {

// What the wizard asks of one analysis. The token and the callback are the caller's and must
// outlive the call; either may be absent.
struct ImportCsvAnalysisRequest {
    // The picked file's bytes.
    QByteArray document;
    QList<CsvImportProfile> profiles;
    qint64 maxBytes = 0;
    QString appVersion = QStringLiteral("0.1.1");
    const CsvAnalysisCancellationToken* cancellationToken = nullptr;
    CsvAnalysisProgressCallback onProgress;
};

struct ImportSourceMetadata {
    // 64 hex digits, or the marker of a hash that was not computed.
    QString fileHash;
    qint64 byteCount = 0;
    qint64 rowCount = 0;
    // An encoding label, or "undetected".
    QString encoding;
    // The delimiter, "undetected" or "ambiguous".
    QString delimiter;
    // SHA-256 hex of the sorted normalised keys and unknown-header tokens joined by "|".
    QString headerSignature;

    friend bool operator==(const ImportSourceMetadata&, const ImportSourceMetadata&) = default;
};

// What a support person may see of an analysis: keys, counts and codes, never a cell value nor a
// raw header text.
struct ImportDiagnosticBundle {
    QString appVersion;
    QString profileCatalogVersion = QStringLiteral("1.0.0");
    QString fileHash;
    qint64 byteCount = 0;
    qint64 rowCount = 0;
    QString encoding;
    QString delimiter;
    QStringList normalizedHeaderKeys;
    QStringList unknownHeaderKeys;
    QStringList missingHeaderKeys;
    // In order of first occurrence.
    QList<std::pair<ImportRowClass, qint64>> rowClassCounts;
    QList<ImportResultCode> resultCodes;

    friend bool operator==(const ImportDiagnosticBundle&, const ImportDiagnosticBundle&) = default;
};

// The whole input end of one picked file. A refused file carries exactly one code, no profile
// and no rows; row problems leave the rows in place with their issues and codes.
struct ImportCsvAnalysis {
    ImportSourceMetadata metadata;
    std::optional<ImportParserProfileDescriptor> profile;
    // One per data record, in file order.
    QList<ImportNormalizedRow> rows;
    ImportDiagnosticBundle diagnostics;
    // In the order raised.
    QList<ImportFieldIssue> issues;
    // Without repeats, in catalogue order.
    QList<ImportResultCode> resultCodes;
};

// Hash of the header keys: the keys and tokens together, sorted as text, joined by "|".
QString importHeaderSignature(const QStringList& normalizedHeaderKeys,
                              const QStringList& unknownHeaderKeys);

// Without repeats, in the catalogue's declaration order.
QList<ImportResultCode> inCatalogueOrder(const QList<ImportResultCode>& codes);

}  // namespace corvel::workflows
