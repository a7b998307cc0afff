#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/imports/import_repository_support.h"
#include "corvel_data/imports/sql_import_repository.h"
#include "corvel_data/tables/import_listing_mapping_row.h"
#include "corvel_domain/core/domain_id_generator.h"
#include "corvel_domain/core/local_date.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <utility>

namespace corvel::data {

using domain::CreateImportPreviewCommand;
using domain::DomainId;
using domain::ImportDuplicateDecision;
using domain::ImportPreviewRecord;
using domain::ImportRowStatus;
using domain::SanitizedImportRowPlan;

namespace {

constexpr qsizetype kMaxPreviewRows = 100000;

struct ResolvedImportMapping {
    DomainId mappingId;
    DomainId propertyId;
};

struct PreparedImportRow {
    const SanitizedImportRowPlan* plan;
    DomainId id;
    std::optional<ResolvedImportMapping> mapping;
    ImportRowStatus status;
    const char* safeFailureCode;
};

void refusePreviewPlan() {
    import_support::violate(domain::ImportPersistenceFailureKind::invalidInput,
                            "import_row_plan_invalid");
}

// A "YYYY-MM-DD" that is also a day of the calendar: the stored rows are read back as dates.
bool previewDateValid(const std::optional<QString>& date) {
    return !date || (import_support::localDatePattern().match(*date).hasMatch() &&
                     domain::LocalDate::parse(*date).has_value());
}

void validatePreview(const CreateImportPreviewCommand& command) {
    using import_support::requireText;
    requireText(command.sourceProfileId, 80, "import_profile_id_invalid");
    requireText(command.sourceProfileVersion, 40, "import_profile_version_invalid");
    requireText(command.idempotencyKey, 120, "import_preview_idempotency_invalid");
    if (!import_support::sha256Pattern().match(command.fileHash).hasMatch() ||
        command.rows.isEmpty() || command.rows.size() > kMaxPreviewRows) {
        import_support::violate(domain::ImportPersistenceFailureKind::invalidInput,
                                "import_preview_invalid");
    }
    QSet<int> indexes;
    QSet<QString> fingerprints;
    indexes.reserve(command.rows.size());
    fingerprints.reserve(command.rows.size());
    for (const SanitizedImportRowPlan& plan : command.rows) {
        if (plan.rowIndex < 0 || indexes.contains(plan.rowIndex) ||
            !import_support::sha256Pattern().match(plan.rowFingerprint).hasMatch() ||
            fingerprints.contains(plan.rowFingerprint) ||
            plan.sanitizedRowIdentity.trimmed().isEmpty() ||
            plan.sanitizedRowIdentity.size() > 160 || plan.sourceListingKey.trimmed().isEmpty() ||
            plan.sourceListingKey.size() > 160 || !previewDateValid(plan.localStartDate) ||
            !previewDateValid(plan.localEndExclusiveDate) ||
            (plan.currencyCode && (plan.currencyCode->size() != 3 ||
                                   *plan.currencyCode != plan.currencyCode->toUpper())) ||
            (plan.nightlySourceVersion &&
             (plan.nightlySourceVersion->isEmpty() || plan.nightlySourceVersion->size() > 80))) {
            refusePreviewPlan();
        }
        indexes.insert(plan.rowIndex);
        fingerprints.insert(plan.rowFingerprint);
    }
    if (!command.profileSupported) {
        import_support::violate(domain::ImportPersistenceFailureKind::unsupportedProfile,
                                "import_profile_unsupported");
    }
}

// A committed row of the fingerprint in a committed batch of the portfolio not rolled back.
bool activeFingerprintExists(sqlite::Connection& connection, const DomainId& portfolioId,
                             const QString& fingerprint) {
    const auto count = import_support::need(connection.scalar<std::int64_t>(
        "SELECT count(*) AS count FROM import_rows r JOIN import_batches b ON b.id = r.batch_id "
        "WHERE b.portfolio_id = ? AND r.row_fingerprint = ? AND r.status = 'committed' AND "
        "b.commit_status = 'committed' AND b.rollback_status <> 'rolledBack'",
        portfolioId.text(), fingerprint));
    return count.value_or(0) > 0;
}

// The named mapping, or the active one of the listing, when it may still be used for it.
std::optional<ResolvedImportMapping> resolveMapping(sqlite::Connection& connection,
                                                    const DomainId& portfolioId,
                                                    const QString& sourceProfileId,
                                                    const QString& sourceListingKey,
                                                    const std::optional<DomainId>& mappingId) {
    const std::optional<ResultRow> row =
        mappingId ? import_support::mappingRow(connection, portfolioId, *mappingId)
                  : import_support::activeMappingRow(connection, portfolioId, sourceProfileId,
                                                     sourceListingKey);
    if (!row) {
        return std::nullopt;
    }
    auto mapped = ImportListingMappingRowsTable::instance().map(*row);
    if (!mapped) {
        throw PersistenceException(std::move(mapped.error()));
    }
    const ImportListingMappingRow& mapping = *mapped;
    if (mapping.sourceProfileId() != sourceProfileId ||
        mapping.sourceListingKey() != sourceListingKey ||
        mapping.state() != QLatin1String("confirmed") ||
        mapping.status() != QLatin1String("active") || !mapping.userConfirmed() ||
        !mapping.propertyId()) {
        return std::nullopt;
    }
    const auto id = DomainId::tryParse(mapping.id());
    const auto property = DomainId::tryParse(*mapping.propertyId());
    if (!id || !property) {
        persistence_raise::raiseInternal("import mapping holds a malformed id");
    }
    return ResolvedImportMapping{*id, *property};
}

// The same file again may only add reservations an earlier committed import of it skipped:
// cancellations and scheduled stays with both dates and no committed twin.
bool previewReimportAllowed(sqlite::Connection& connection,
                            const CreateImportPreviewCommand& command,
                            const domain::ImportBatchRecord& earlier) {
    const auto& fields = earlier.fields();
    if (command.sourceProfileId != QLatin1String("airbnb_reservations_us_en") ||
        fields.sourceProfileId != command.sourceProfileId ||
        fields.sourceProfileVersion != command.sourceProfileVersion ||
        fields.commitStatus != domain::ImportCommitStatus::committed ||
        fields.rollbackStatus == domain::ImportRollbackStatus::conflicted) {
        return false;
    }
    bool adds = false;
    for (const SanitizedImportRowPlan& plan : command.rows) {
        if (plan.duplicateDecision != ImportDuplicateDecision::none) {
            continue;
        }
        adds = true;
        const QStringList elements = plan.sanitizedRowIdentity.split(QLatin1Char('|'));
        if ((!elements.contains(QStringLiteral("kind:c")) &&
             !elements.contains(QStringLiteral("kind:s"))) ||
            !plan.localStartDate || !plan.localEndExclusiveDate ||
            activeFingerprintExists(connection, command.context.portfolioId, plan.rowFingerprint)) {
            return false;
        }
    }
    return adds;
}

void decidePreviewRow(PreparedImportRow& row, bool committedTwin) {
    if (committedTwin) {
        switch (row.plan->duplicateDecision) {
            case ImportDuplicateDecision::skip:
                row.status = ImportRowStatus::skipped;
                row.safeFailureCode = "import_row_duplicate_skipped";
                return;
            case ImportDuplicateDecision::replace:
                row.status = ImportRowStatus::duplicate;
                row.safeFailureCode = "import_row_replace_requires_rollback";
                return;
            case ImportDuplicateDecision::none:
                row.status = ImportRowStatus::duplicate;
                row.safeFailureCode = "import_row_duplicate";
                return;
        }
    }
    if (!row.mapping) {
        row.status = ImportRowStatus::mappingRequired;
        row.safeFailureCode = "import_listing_mapping_required";
        return;
    }
    row.status = ImportRowStatus::ready;
    row.safeFailureCode = nullptr;
}

}  // namespace

SqlImportRepository::Result<ImportPreviewRecord> SqlImportRepository::createPreview(
    const CreateImportPreviewCommand& command) {
    using namespace import_support;
    try {
        validatePreview(command);
    } catch (...) {
        return domain::ImportPersistenceRejected<ImportPreviewRecord>(
            mapImportError(std::current_exception()));
    }
    return guardWrite<ImportPreviewRecord>(database_->connection(), [&] {
        sqlite::Connection& connection = database_->connection();
        const DomainId& portfolioId = command.context.portfolioId;

        if (const auto stored = oneRow(
                connection,
                "SELECT * FROM import_batches WHERE portfolio_id = ? AND idempotency_key = ?",
                portfolioId.text(), command.idempotencyKey)) {
            domain::ImportBatchRecord batch = batchRecord(*stored);
            if (batch.fields().fileHash != command.fileHash ||
                batch.fields().sourceProfileId != command.sourceProfileId ||
                batch.fields().sourceProfileVersion != command.sourceProfileVersion) {
                violate(ImportPersistenceFailureKind::conflict,
                        "import_preview_idempotency_conflict");
            }
            QList<domain::ImportRowRecord> rows = rowsOf(connection, batch.fields().id);
            return ImportPreviewRecord{std::move(batch), std::move(rows)};
        }

        if (const auto sameFile =
                oneRow(connection,
                       "SELECT * FROM import_batches WHERE portfolio_id = ? AND "
                       "file_hash = ? AND rollback_status <> ? ORDER BY "
                       "created_at DESC LIMIT 1",
                       portfolioId.text(), command.fileHash, QStringLiteral("rolledBack"))) {
            if (!command.canAddPreviouslySkippedBookings ||
                !previewReimportAllowed(connection, command, batchRecord(*sameFile))) {
                violate(ImportPersistenceFailureKind::duplicate, "import_file_duplicate");
            }
        }

        const DomainId batchId = idGenerator_->next();
        // Every row of one listing resolves to the same mapping within one preview.
        QHash<QString, std::optional<ResolvedImportMapping>> resolved;
        QList<PreparedImportRow> prepared;
        prepared.reserve(command.rows.size());
        bool anyDuplicate = false;
        bool anyMappingRequired = false;
        for (const SanitizedImportRowPlan& plan : command.rows) {
            const QString mappingKey = (plan.mappingId ? plan.mappingId->text() : QString()) +
                                       u'|' + plan.sourceListingKey;
            auto known = resolved.constFind(mappingKey);
            if (known == resolved.cend()) {
                known = resolved.insert(
                    mappingKey, resolveMapping(connection, portfolioId, command.sourceProfileId,
                                               plan.sourceListingKey, plan.mappingId));
            }
            PreparedImportRow row{&plan, idGenerator_->next(), *known, ImportRowStatus::ready,
                                  nullptr};
            decidePreviewRow(row,
                             activeFingerprintExists(connection, portfolioId, plan.rowFingerprint));
            anyDuplicate = anyDuplicate || row.status == ImportRowStatus::duplicate;
            anyMappingRequired =
                anyMappingRequired || row.status == ImportRowStatus::mappingRequired;
            prepared.append(std::move(row));
        }
        const domain::ImportPreviewStatus previewStatus =
            anyDuplicate         ? domain::ImportPreviewStatus::duplicate
            : anyMappingRequired ? domain::ImportPreviewStatus::mappingRequired
                                 : domain::ImportPreviewStatus::ready;

        const QString now = stamp(command.context.occurredAt);
        need(connection.run(
            "INSERT INTO import_batches (id, portfolio_id, source_profile_id, "
            "source_profile_version, file_hash, file_duplicate_decision, preview_status, "
            "commit_status, rollback_status, idempotency_key, commit_idempotency_key, "
            "rollback_idempotency_key, safe_failure_code, created_at, updated_at, committed_at, "
            "rolled_back_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL, NULL, NULL, ?, ?, NULL, "
            "NULL)",
            batchId.text(), portfolioId.text(), command.sourceProfileId,
            command.sourceProfileVersion, command.fileHash, QStringLiteral("none"),
            base::enumText(previewStatus), QStringLiteral("pending"),
            QStringLiteral("notRequested"), command.idempotencyKey, now, now));
        for (const PreparedImportRow& row : prepared) {
            const SanitizedImportRowPlan& plan = *row.plan;
            std::optional<QString> mappingId;
            std::optional<QString> propertyId;
            if (row.mapping) {
                mappingId = row.mapping->mappingId.text();
                propertyId = row.mapping->propertyId.text();
            }
            std::optional<QString> code;
            if (row.safeFailureCode != nullptr) {
                code = QString::fromLatin1(row.safeFailureCode);
            }
            need(connection.run(
                "INSERT INTO import_rows (id, batch_id, row_index, row_fingerprint, "
                "sanitized_row_identity, source_listing_key, mapping_id, property_id, "
                "duplicate_decision, status, safe_failure_code, local_start_date, "
                "local_end_exclusive_date, currency_code, gross_amount_minor, platform_fee_minor, "
                "nightly_source_version, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, "
                "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                row.id.text(), batchId.text(), plan.rowIndex, plan.rowFingerprint,
                plan.sanitizedRowIdentity, plan.sourceListingKey, mappingId, propertyId,
                base::enumText(plan.duplicateDecision), base::enumText(row.status), code,
                plan.localStartDate, plan.localEndExclusiveDate, plan.currencyCode,
                plan.grossAmountMinor, plan.platformFeeMinor, plan.nightlySourceVersion, now, now));
        }

        auto batch = import_support::batchById(connection, portfolioId, batchId);
        if (!batch) {
            persistence_raise::raiseInternal("stored import batch is gone");
        }
        QList<domain::ImportRowRecord> rows = rowsOf(connection, batchId);
        return ImportPreviewRecord{std::move(*batch), std::move(rows)};
    });
}

}  // namespace corvel::data
