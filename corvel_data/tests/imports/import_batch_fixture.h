#pragma once

#include "corvel_base/crypto/sha256.h"
#include "corvel_data/expenses/sql_expense_repository.h"
#include "corvel_data/imports/sql_import_repository.h"
#include "corvel_data/persistence/canonical_instant.h"
#include "corvel_data/tables/import_batch_row.h"
#include "corvel_data/tables/import_listing_mapping_row.h"
#include "corvel_data/tables/import_source_row.h"
#include "corvel_data/tables/typed_insert.h"
#include "corvel_data/tests/income/income_repository_fixture.h"
#include "corvel_domain/expenses/expense_commands.h"
#include "corvel_domain/imports/import_commands.h"

#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace corvel::data::testing {

// A workspace with one USD listing mapped for imports, a stored preview batch and a record writer
// that creates the records of each ready row through the real income and expense repositories,
// as the import commit's writer does: a stay with its cleaning fee, and a platform-fee expense
// when the row carries a fee.
class ImportBatchTest : public IncomeRepositoryTest {
protected:
    static constexpr char commitText[] = "2025-07-01T12:00:00.000Z";
    static constexpr char laterText[] = "2025-07-02T08:30:00.000Z";

    void SetUp() override {
        IncomeRepositoryTest::SetUp();
        mapping = storedMapping(property);
    }

    SqlImportRepository& imports() { return gateway->imports(); }

    static QString fingerprint(int index) {
        return base::Sha256::hexDigest("row-" + QByteArray::number(index));
    }

    static QString commitKey() { return QStringLiteral("commit-") + fingerprint(-1); }

    void archiveMapping(const domain::DomainId& id) {
        ok(
            db().run("UPDATE import_listing_mappings SET status = 'archived', archived_at = ?1, "
                     "updated_at = ?1 WHERE id = ?2",
                     QString::fromLatin1(laterText), id.text()));
    }

    // Inserts the typed row; the test stops when the database refuses it.
    void inserted(const TableRow& row) {
        if (!insertRow(db(), row)) {
            throw std::runtime_error("the fixture row was refused");
        }
    }

    // An active, confirmed listing mapping of the listing.
    domain::DomainId storedMapping(const domain::DomainId& listing) {
        const domain::DomainId id = newId();
        inserted(ImportListingMappingRow({
            .id = id.text(),
            .portfolioId = portfolio.text(),
            .sourceProfileId = QStringLiteral("airbnb_reservations_us_en"),
            .sourceListingKey = QStringLiteral("listing-1"),
            .propertyId = listing.text(),
            .state = QStringLiteral("confirmed"),
            .status = QStringLiteral("active"),
            .userConfirmed = true,
            .version = 1,
            .sourceProvenance = QStringLiteral("guided"),
            .createdAt = QString::fromLatin1(createdText),
            .updatedAt = QString::fromLatin1(createdText),
            .archivedAt = std::nullopt,
        }));
        return id;
    }

    struct PlannedRow {
        const char* status = "ready";
        std::optional<std::int64_t> platformFee = std::nullopt;
    };

    struct StoredBatch {
        domain::DomainId id;
        QList<domain::DomainId> rows;
    };

    // A pending batch of the preview with one row per plan, in file order.
    StoredBatch storedBatch(const QList<PlannedRow>& plans, const char* previewStatus = "ready") {
        StoredBatch batch{newId(), {}};
        const int first = 100 * batches++;
        const QString created = QString::fromLatin1(createdText);
        inserted(ImportBatchRow({
            .id = batch.id.text(),
            .portfolioId = portfolio.text(),
            .sourceProfileId = QStringLiteral("airbnb_reservations_us_en"),
            .sourceProfileVersion = QStringLiteral("1.1.0"),
            .fileHash = base::Sha256::hexDigest(batch.id.text().toUtf8()),
            .fileDuplicateDecision = QStringLiteral("none"),
            .previewStatus = QString::fromLatin1(previewStatus),
            .commitStatus = QStringLiteral("pending"),
            .rollbackStatus = QStringLiteral("notRequested"),
            .idempotencyKey = QStringLiteral("preview-") + batch.id.text(),
            .commitIdempotencyKey = std::nullopt,
            .rollbackIdempotencyKey = std::nullopt,
            .safeFailureCode = std::nullopt,
            .createdAt = created,
            .updatedAt = created,
            .committedAt = std::nullopt,
            .rolledBackAt = std::nullopt,
        }));
        for (int index = 0; index < plans.size(); ++index) {
            const PlannedRow& plan = plans.at(index);
            const QString status = QString::fromLatin1(plan.status);
            const bool skipped = status == u"skipped";
            const bool mapped = status != u"mappingRequired";
            const domain::DomainId row = newId();
            inserted(ImportSourceRow({
                .id = row.text(),
                .batchId = batch.id.text(),
                .rowIndex = index,
                .rowFingerprint = fingerprint(first + index),
                .sanitizedRowIdentity = QStringLiteral("row:%1|kind:s").arg(index),
                .sourceListingKey = QStringLiteral("listing-1"),
                .mappingId = mapped ? std::optional(mapping.text()) : std::nullopt,
                .propertyId = mapped ? std::optional(property.text()) : std::nullopt,
                .duplicateDecision = skipped ? QStringLiteral("skip") : QStringLiteral("none"),
                .status = status,
                .safeFailureCode =
                    skipped ? std::optional(QStringLiteral("import_row_duplicate_skipped"))
                            : std::nullopt,
                .localStartDate = QStringLiteral("2025-06-01"),
                .localEndExclusiveDate = QStringLiteral("2025-06-04"),
                .currencyCode = QStringLiteral("USD"),
                .grossAmountMinor = 30000,
                .platformFeeMinor = plan.platformFee,
                .nightlySourceVersion = std::nullopt,
                .createdAt = created,
                .updatedAt = created,
            }));
            batch.rows.append(row);
        }
        return batch;
    }

    domain::CommitImportBatchCommand commitCommand(const StoredBatch& batch,
                                                   const QString& key = QString(),
                                                   const char* at = commitText) {
        return domain::CommitImportBatchCommand{
            .context = {portfolio, scopeInstant(at)},
            .batchId = batch.id,
            .commitIdempotencyKey = key.isNull() ? commitKey() : key,
            .replaceExisting = false,
        };
    }

    static domain::StayInput importedStay(const domain::DomainId& portfolioId,
                                          const domain::DomainId& listing,
                                          const domain::DomainId& batchId,
                                          const domain::ImportRowRecord& row) {
        const QString source = row.fields().rowFingerprint;
        return domain::StayInput{
            .portfolioId = portfolioId,
            .bookingMetadata = std::nullopt,
            .suggestedLifecycle = std::nullopt,
            .propertyId = listing,
            .checkInDate = incomeDate("2025-06-01"),
            .checkOutDate = incomeDate("2025-06-04"),
            .accommodationAmountMinor = 30000,
            .currencyCode = QStringLiteral("USD"),
            .sourceKind = domain::RecordSourceKind::import,
            .sourceKey = QStringLiteral("stay-") + source.left(16),
            .sourceFingerprint = source,
            .importLinkKey = batchId.text(),
            .reviewState = domain::ReviewState::confirmed,
            .notes = std::nullopt,
            .referenceLabel = std::nullopt,
            .lifecycle = domain::StayLifecycleKind::completed,
            .manualSourceSubtype = std::nullopt,
            .requestId = row.fields().id,
            .manualEntryGroupId = row.fields().id,
            .sourceLabel = QStringLiteral("CSV import"),
            .externalReference = std::nullopt,
        };
    }

    static domain::IncomeInput importedCleaningFee(const domain::DomainId& batchId,
                                                   const domain::ImportRowRecord& row) {
        const QString source = row.fields().rowFingerprint;
        return domain::IncomeInput{
            .transactionDate = incomeDate("2025-06-01"),
            .payoutBreakdown = std::nullopt,
            .bookingMetadata = std::nullopt,
            .rememberFeeRate = false,
            .servicePeriod = std::nullopt,
            .amountMinor = 5000,
            .currencyCode = QStringLiteral("USD"),
            .componentKind = domain::IncomeComponentKind::cleaningFee,
            .sourceKind = domain::RecordSourceKind::import,
            .sourceKey = QStringLiteral("import-") + source.left(16) + QStringLiteral("-cleaning"),
            .sourceFingerprint = source,
            .importLinkKey = batchId.text(),
            .reviewState = domain::ReviewState::confirmed,
            .belongsToStay = true,
            .entryKind = domain::IncomeEntryKind::standard,
            .adjustsTransactionId = std::nullopt,
            .duplicatedFromTransactionId = std::nullopt,
            .notes = std::nullopt,
            .referenceLabel = std::nullopt,
            .treatmentId = QStringLiteral("qualifying_rental_income"),
            .manualSourceSubtype = std::nullopt,
            .requestId = std::nullopt,
            .manualEntryGroupId = row.fields().id,
            .sourceLabel = QStringLiteral("CSV import"),
            .externalReference = std::nullopt,
        };
    }

    domain::DomainId platformFeeCategory() {
        return domain::DomainId::parse(
                   query("SELECT id FROM expense_categories WHERE built_in_key = 'platform_fees' "
                         "AND portfolio_id = (SELECT id FROM portfolios WHERE is_active = 1)")
                       .value(0))
            .value();
    }

    // Writes the records of every ready row in the commit's transaction and answers their
    // references in the order written: the stay, its income, then the fee expense.
    QList<domain::ImportCreatedRecordReference> writeRecords(
        const domain::DomainId& batchId, const QList<domain::ImportRowRecord>& ready) {
        ++writerCalls;
        QList<domain::ImportCreatedRecordReference> references;
        for (const domain::ImportRowRecord& row : ready) {
            const auto bundle = income().commitStayBundle(domain::CommitStayBundleCommand{
                .stay = importedStay(portfolio, property, batchId, row),
                .nightlyValues = {},
                .incomeLines = {importedCleaningFee(batchId, row)},
                .nightlyBreakdownState = domain::NightlyBreakdownState::incomplete,
                .activeNightlyVersion = std::nullopt,
                .auditCorrelationId = row.fields().id,
                .occurredAt = scopeInstant(commitText),
            });
            if (!bundle.isSuccess()) {
                throw std::runtime_error("stay bundle: " + bundle.failure().code().toStdString());
            }
            const auto& stay = bundle.value().stay;
            references.append({row.fields().id, domain::ImportCreatedRecordKind::stay, stay.id,
                               canonicalInstant(stay.updatedAt)});
            for (const auto& line : bundle.value().incomeTransactions) {
                references.append({row.fields().id, domain::ImportCreatedRecordKind::income,
                                   line.id, canonicalInstant(line.updatedAt)});
            }
            if (const auto fee = row.fields().platformFeeMinor) {
                const auto expense = gateway->expenses().createExpense(platformFee(batchId, row));
                if (!expense.isSuccess()) {
                    throw std::runtime_error("expense: " + expense.failure().code().toStdString());
                }
                references.append({row.fields().id, domain::ImportCreatedRecordKind::expense,
                                   expense.value().id,
                                   QString::number(expense.value().authorityRevision) + u':' +
                                       canonicalInstant(expense.value().updatedAt)});
            }
        }
        return references;
    }

    domain::CreateExpenseCommand platformFee(const domain::DomainId& batchId,
                                             const domain::ImportRowRecord& row) {
        const QString source = row.fields().rowFingerprint;
        return domain::CreateExpenseCommand{
            .context = {portfolio, row.fields().id, scopeInstant(commitText)},
            .categoryId = platformFeeCategory(),
            .utilityServiceIds = {},
            .utilityBillNumber = std::nullopt,
            .receiptSelectionJson = std::nullopt,
            .expenseDate = incomeDate("2025-06-01"),
            .paidInFullDate = std::nullopt,
            .servicePeriod = std::nullopt,
            .originalAmountMinor = *row.fields().platformFeeMinor,
            .originalCurrencyCode = QStringLiteral("USD"),
            .sourceKind = domain::ExpenseSourceKind::import,
            .sourceKey =
                QStringLiteral("import-") + source.left(16) + QStringLiteral("-platform_fee"),
            .sourceFingerprint = source,
            .importLinkKey = batchId.text(),
            .vendorLabel = std::nullopt,
            .notes = std::nullopt,
            .receiptExpectation = domain::ReceiptExpectation::optional,
            .reviewState = domain::ExpenseReviewState::confirmed,
            .treatmentKind = domain::ExpenseTreatmentKind::operating,
            .target = domain::ExpenseTargetSnapshot::property(property),
            .allocationState = domain::ExpenseAllocationState::notRequired,
        };
    }

    // The writer above, its references passed through `edit` before they are answered.
    SqlImportRepository::ImportRecordWriter writer(
        std::function<void(QList<domain::ImportCreatedRecordReference>&)> edit = {}) {
        return [this, edit](const domain::DomainId& batchId,
                            const QList<domain::ImportRowRecord>& ready) {
            auto references = writeRecords(batchId, ready);
            if (edit) {
                edit(references);
            }
            return references;
        };
    }

    domain::ImportCommitRecord committedBatch(const StoredBatch& batch) {
        const auto result = imports().commitBatch(commitCommand(batch), writer());
        if (!result.isSuccess()) {
            throw std::runtime_error("commit: " + result.failure().code().toStdString());
        }
        return result.value();
    }

    // Commit status, rollback status, commit key, rollback key and failure code ("-" for none).
    QStringList batchState(const domain::DomainId& batchId) {
        return query(QStringLiteral("SELECT commit_status || '|' || rollback_status || '|' || "
                                    "ifnull(commit_idempotency_key, '-') || '|' || "
                                    "ifnull(rollback_idempotency_key, '-') || '|' || "
                                    "ifnull(safe_failure_code, '-') FROM import_batches WHERE id = "
                                    "'%1'")
                         .arg(batchId.text())
                         .toUtf8())
            .value(0)
            .split(u'|');
    }

    domain::DomainId mapping = scopeId(correlationText);
    int writerCalls = 0;
    int batches = 0;
};

inline void expectImportFailure(const domain::ImportPersistenceFailure& failure,
                                domain::ImportPersistenceFailureKind kind, const char* code) {
    EXPECT_EQ(failure.kind(), kind);
    EXPECT_EQ(failure.code(), QString::fromLatin1(code));
    EXPECT_FALSE(failure.retryable());
}

}  // namespace corvel::data::testing
