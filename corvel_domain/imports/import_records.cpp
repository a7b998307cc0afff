#include "corvel_domain/imports/import_records.h"

#include "corvel_domain/document_processing/record_checks.h"
#include "corvel_domain/core/local_date.h"

#include <QRegularExpression>

namespace corvel::domain {

using record_checks::Checks;

namespace {

constexpr qsizetype kMaxImportKey = 120;

bool isSha256HexDigest(const QString& text) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{64}")));
    return pattern.match(text).hasMatch();
}

bool isDate(const std::optional<QString>& text) {
    return !text || LocalDate::parse(*text).has_value();
}

}  // namespace

std::expected<ImportBatchRecord, DomainError> ImportBatchRecord::create(Fields fields) {
    return Checks()
        .maxLength("sourceProfileId", fields.sourceProfileId, 80)
        .maxLength("sourceProfileVersion", fields.sourceProfileVersion, 40)
        .require("fileHash", isSha256HexDigest(fields.fileHash),
                 QStringLiteral("Invalid file hash."))
        .key("idempotencyKey", fields.idempotencyKey, kMaxImportKey)
        .key("commitIdempotencyKey", fields.commitIdempotencyKey, kMaxImportKey)
        .key("rollbackIdempotencyKey", fields.rollbackIdempotencyKey, kMaxImportKey)
        .finish(ImportBatchRecord(std::move(fields)));
}

std::expected<ImportRowRecord, DomainError> ImportRowRecord::create(Fields fields) {
    return Checks()
        .atLeast("rowIndex", fields.rowIndex, 0)
        .require("rowFingerprint", isSha256HexDigest(fields.rowFingerprint),
                 QStringLiteral("Invalid row fingerprint."))
        .maxLength("sanitizedRowIdentity", fields.sanitizedRowIdentity, 160)
        .maxLength("sourceListingKey", fields.sourceListingKey, 160)
        .require("localStartDate", isDate(fields.localStartDate), QStringLiteral("Invalid date."))
        .require("localEndExclusiveDate", isDate(fields.localEndExclusiveDate),
                 QStringLiteral("Invalid date."))
        .maxLength("nightlySourceVersion", fields.nightlySourceVersion, 80)
        .finish(ImportRowRecord(std::move(fields)));
}

std::expected<ImportListingMappingRecord, DomainError> ImportListingMappingRecord::create(
    Fields fields) {
    return Checks()
        .maxLength("sourceProfileId", fields.sourceProfileId, 80)
        .maxLength("sourceListingKey", fields.sourceListingKey, 160)
        .maxLength("sourceProvenance", fields.sourceProvenance, 80)
        .atLeast("version", fields.version, 1)
        .finish(ImportListingMappingRecord(std::move(fields)));
}

std::expected<ImportRecordLinkRecord, DomainError> ImportRecordLinkRecord::create(Fields fields) {
    return Checks()
        .maxLength("authorityTokenAtCommit", fields.authorityTokenAtCommit, 80)
        .key("idempotencyKey", fields.idempotencyKey, kMaxImportKey)
        .finish(ImportRecordLinkRecord(std::move(fields)));
}

}  // namespace corvel::domain
