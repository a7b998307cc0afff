#include "corvel_data/imports/import_repository_support.h"

#include "corvel_data/persistence/canonical_instant.h"
#include "corvel_data/persistence/corrupt_portfolio_metadata.h"
#include "corvel_data/persistence/persistence_error.h"
#include "corvel_data/persistence/persistence_failure_classification.h"
#include "corvel_data/tables/import_batch_row.h"
#include "corvel_data/tables/import_listing_mapping_row.h"
#include "corvel_data/tables/import_record_link_row.h"
#include "corvel_data/tables/import_source_row.h"
#include "corvel_domain/imports/import_enums.h"

#include <limits>

namespace corvel::data::import_support {

namespace {

using domain::DomainId;
using domain::Instant;
using persistence_raise::raiseInternal;

template <class Row, class Table>
Row importTypedRow(const Table& table, const ResultRow& row) {
    auto mapped = table.map(row);
    if (!mapped) {
        throw PersistenceException(std::move(mapped.error()));
    }
    return std::move(*mapped);
}

DomainId importStoredId(const QString& text) {
    auto id = DomainId::tryParse(text);
    if (!id) {
        raiseInternal("import row holds a malformed id");
    }
    return std::move(*id);
}

std::optional<DomainId> importStoredOptionalId(const std::optional<QString>& text) {
    if (!text) {
        return std::nullopt;
    }
    return importStoredId(*text);
}

Instant importStoredInstant(const QString& text) {
    auto instant = readStoredInstant(text);
    if (!instant) {
        raiseInternal("import row holds a malformed instant");
    }
    return *instant;
}

std::optional<Instant> importStoredOptionalInstant(const std::optional<QString>& text) {
    if (!text) {
        return std::nullopt;
    }
    return importStoredInstant(*text);
}

template <class Enum, class Parse>
Enum importStoredEnum(const QString& text, Parse parse) {
    std::optional<Enum> value = parse(text);
    if (!value) {
        raiseInternal("import row holds an unknown enumeration name");
    }
    return *value;
}

template <class Record>
Record importCreated(std::expected<Record, domain::DomainError> created) {
    if (!created) {
        raiseInternal("import row does not make a valid record");
    }
    return std::move(*created);
}

}  // namespace

void violate(ImportPersistenceFailureKind kind, const char* code) {
    throw ImportRuleViolation(kind, code);
}

ImportPersistenceFailure mapImportError(std::exception_ptr raised) noexcept {
    try {
        try {
            std::rethrow_exception(raised);
        } catch (const ImportRuleViolation& violation) {
            return ImportPersistenceFailure(violation.kind(), QString::fromLatin1(violation.code()),
                                            false);
        } catch (...) {
            const domain::PersistenceFailure cause =
                classifyPersistenceFailure(std::current_exception());
            return ImportPersistenceFailure(ImportPersistenceFailureKind::persistence,
                                            QStringLiteral("import_persistence_failed"),
                                            cause.retryable(), cause);
        }
    } catch (...) {
        // Building the failure itself failed (out of memory): still nothing escapes.
        return ImportPersistenceFailure(ImportPersistenceFailureKind::persistence,
                                        QStringLiteral("import_persistence_failed"), false,
                                        persistence_failures::internalFailure());
    }
}

void requireText(const QString& value, qsizetype maximum, const char* code) {
    if (value.trimmed().isEmpty() || value.size() > maximum) {
        violate(ImportPersistenceFailureKind::invalidInput, code);
    }
}

const QRegularExpression& sha256Pattern() {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{64}")));
    return pattern;
}

const QRegularExpression& localDatePattern() {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{4}-[0-9]{2}-[0-9]{2}")));
    return pattern;
}

const QRegularExpression& safeTextPattern() {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9][A-Za-z0-9._:/-]*")));
    return pattern;
}

QString stamp(const Instant& instant) {
    return canonicalInstant(instant);
}

void raiseCardinality() {
    throw PersistenceException(
        CorruptPortfolioMetadata(QStringLiteral("import_query_cardinality")));
}

domain::ImportBatchRecord batchRecord(const ResultRow& row) {
    const auto stored = importTypedRow<ImportBatchRow>(ImportBatchRowsTable::instance(), row);
    return importCreated(domain::ImportBatchRecord::create({
        .id = importStoredId(stored.id()),
        .portfolioId = importStoredId(stored.portfolioId()),
        .sourceProfileId = stored.sourceProfileId(),
        .sourceProfileVersion = stored.sourceProfileVersion(),
        .fileHash = stored.fileHash(),
        .duplicateDecision = importStoredEnum<domain::ImportDuplicateDecision>(
            stored.fileDuplicateDecision(), domain::parseImportDuplicateDecision),
        .previewStatus = importStoredEnum<domain::ImportPreviewStatus>(
            stored.previewStatus(), domain::parseImportPreviewStatus),
        .commitStatus = importStoredEnum<domain::ImportCommitStatus>(
            stored.commitStatus(), domain::parseImportCommitStatus),
        .rollbackStatus = importStoredEnum<domain::ImportRollbackStatus>(
            stored.rollbackStatus(), domain::parseImportRollbackStatus),
        .idempotencyKey = stored.idempotencyKey(),
        .commitIdempotencyKey = stored.commitIdempotencyKey(),
        .rollbackIdempotencyKey = stored.rollbackIdempotencyKey(),
        .safeFailureCode = stored.safeFailureCode(),
        .createdAt = importStoredInstant(stored.createdAt()),
        .updatedAt = importStoredInstant(stored.updatedAt()),
        .committedAt = importStoredOptionalInstant(stored.committedAt()),
        .rolledBackAt = importStoredOptionalInstant(stored.rolledBackAt()),
    }));
}

domain::ImportRowRecord rowRecord(const ResultRow& row) {
    const auto stored = importTypedRow<ImportSourceRow>(ImportSourceRowsTable::instance(), row);
    if (stored.rowIndex() > std::numeric_limits<int>::max()) {
        raiseInternal("import row index out of range");
    }
    return importCreated(domain::ImportRowRecord::create({
        .id = importStoredId(stored.id()),
        .batchId = importStoredId(stored.batchId()),
        .rowIndex = static_cast<int>(stored.rowIndex()),
        .rowFingerprint = stored.rowFingerprint(),
        .sanitizedRowIdentity = stored.sanitizedRowIdentity(),
        .sourceListingKey = stored.sourceListingKey(),
        .mappingId = importStoredOptionalId(stored.mappingId()),
        .propertyId = importStoredOptionalId(stored.propertyId()),
        .duplicateDecision = importStoredEnum<domain::ImportDuplicateDecision>(
            stored.duplicateDecision(), domain::parseImportDuplicateDecision),
        .status = importStoredEnum<domain::ImportRowStatus>(stored.status(),
                                                            domain::parseImportRowStatus),
        .safeFailureCode = stored.safeFailureCode(),
        .localStartDate = stored.localStartDate(),
        .localEndExclusiveDate = stored.localEndExclusiveDate(),
        .currencyCode = stored.currencyCode(),
        .grossAmountMinor = stored.grossAmountMinor(),
        .platformFeeMinor = stored.platformFeeMinor(),
        .nightlySourceVersion = stored.nightlySourceVersion(),
        .createdAt = importStoredInstant(stored.createdAt()),
        .updatedAt = importStoredInstant(stored.updatedAt()),
    }));
}

domain::ImportRecordLinkRecord linkRecord(const ResultRow& row) {
    const auto stored =
        importTypedRow<ImportRecordLinkRow>(ImportRecordLinkRowsTable::instance(), row);
    return importCreated(domain::ImportRecordLinkRecord::create({
        .id = importStoredId(stored.id()),
        .portfolioId = importStoredId(stored.portfolioId()),
        .batchId = importStoredId(stored.batchId()),
        .rowId = importStoredId(stored.rowId()),
        .recordKind = importStoredEnum<domain::ImportCreatedRecordKind>(
            stored.recordKind(), domain::parseImportCreatedRecordKind),
        .recordId = importStoredId(stored.recordId()),
        .authorityTokenAtCommit = stored.authorityTokenAtCommit(),
        .idempotencyKey = stored.idempotencyKey(),
        .createdAt = importStoredInstant(stored.createdAt()),
        .rolledBackAt = importStoredOptionalInstant(stored.rolledBackAt()),
    }));
}

domain::ImportListingMappingRecord mappingRecord(const ResultRow& row) {
    const auto stored =
        importTypedRow<ImportListingMappingRow>(ImportListingMappingRowsTable::instance(), row);
    return importCreated(domain::ImportListingMappingRecord::create({
        .id = importStoredId(stored.id()),
        .portfolioId = importStoredId(stored.portfolioId()),
        .sourceProfileId = stored.sourceProfileId(),
        .sourceListingKey = stored.sourceListingKey(),
        .propertyId = importStoredOptionalId(stored.propertyId()),
        .mappingState = importStoredEnum<domain::ImportMappingState>(
            stored.state(), domain::parseImportMappingState),
        .status = importStoredEnum<domain::ImportMappingStatus>(stored.status(),
                                                                domain::parseImportMappingStatus),
        .userConfirmed = stored.userConfirmed(),
        .version = stored.version(),
        .sourceProvenance = stored.sourceProvenance(),
        .createdAt = importStoredInstant(stored.createdAt()),
        .updatedAt = importStoredInstant(stored.updatedAt()),
        .archivedAt = importStoredOptionalInstant(stored.archivedAt()),
    }));
}

std::optional<domain::ImportBatchRecord> batchById(sqlite::Connection& connection,
                                                   const DomainId& portfolioId,
                                                   const DomainId& batchId) {
    const auto row =
        oneRow(connection, "SELECT * FROM import_batches WHERE portfolio_id = ? AND id = ?",
               portfolioId.text(), batchId.text());
    if (!row) {
        return std::nullopt;
    }
    return batchRecord(*row);
}

QList<domain::ImportRowRecord> rowsOf(sqlite::Connection& connection, const DomainId& batchId) {
    QList<domain::ImportRowRecord> records;
    for (const ResultRow& row :
         allRows(connection, "SELECT * FROM import_rows WHERE batch_id = ? ORDER BY row_index, id",
                 batchId.text())) {
        records.append(rowRecord(row));
    }
    return records;
}

QList<domain::ImportRecordLinkRecord> linksOf(sqlite::Connection& connection,
                                              const DomainId& batchId) {
    QList<domain::ImportRecordLinkRecord> records;
    for (const ResultRow& row : allRows(connection,
                                        "SELECT * FROM import_record_links WHERE batch_id = ? "
                                        "ORDER BY row_id, record_kind, record_id",
                                        batchId.text())) {
        records.append(linkRecord(row));
    }
    return records;
}

std::optional<ResultRow> activeMappingRow(sqlite::Connection& connection,
                                          const DomainId& portfolioId,
                                          const QString& sourceProfileId,
                                          const QString& sourceListingKey) {
    return oneRow(connection,
                  "SELECT * FROM import_listing_mappings WHERE portfolio_id = ? AND "
                  "source_profile_id = ? AND source_listing_key = ? AND status = 'active'",
                  portfolioId.text(), sourceProfileId, sourceListingKey);
}

std::optional<ResultRow> mappingRow(sqlite::Connection& connection, const DomainId& portfolioId,
                                    const DomainId& mappingId) {
    return oneRow(connection,
                  "SELECT * FROM import_listing_mappings WHERE portfolio_id = ? AND id = ?",
                  portfolioId.text(), mappingId.text());
}

}  // namespace corvel::data::import_support
