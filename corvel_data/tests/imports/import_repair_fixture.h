#pragma once

#include "corvel_data/imports/import_startup_repairs.h"
#include "corvel_data/tests/income/income_repository_fixture.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace corvel::data::testing {

// A workspace with one USD listing whose import tables are filled with SQL, as earlier versions
// of the application left them, and the start-up repairs run on it directly or at a new open.
class ImportRepairTest : public IncomeRepositoryTest {
protected:
    static QString fingerprint(char fill) { return QString(64, QLatin1Char(fill)); }

    // The local calendar date `days` from today, as the repairs read today.
    static QString localDay(int days) {
        return QDate::currentDate().addDays(days).toString(Qt::ISODate);
    }

    domain::DomainId batch(const char* profile, const char* version = "1.0.0",
                           const char* rollback = "notRequested",
                           const char* commit = "committed") {
        const domain::DomainId id = newId();
        const QString at = QString::fromLatin1(createdText);
        ok(db().run(
            "INSERT INTO import_batches (id, portfolio_id, source_profile_id, "
            "source_profile_version, file_hash, file_duplicate_decision, preview_status, "
            "commit_status, rollback_status, idempotency_key, commit_idempotency_key, "
            "rollback_idempotency_key, safe_failure_code, created_at, updated_at, committed_at, "
            "rolled_back_at) VALUES (?1, ?2, ?3, ?4, ?5, 'none', 'ready', ?8, ?6, "
            "'preview-' || ?1, 'commit-' || ?1, NULL, NULL, ?7, ?7, CASE WHEN ?8 = 'committed' "
            "THEN ?7 END, CASE WHEN ?6 = 'rolledBack' THEN ?7 END)",
            id.text(), portfolio.text(), QString::fromLatin1(profile), QString::fromLatin1(version),
            fingerprint('e'), QString::fromLatin1(rollback), at, QString::fromLatin1(commit)));
        return id;
    }

    domain::DomainId mappingOf(const domain::DomainId& listing) {
        const QStringList found =
            query(QByteArray("SELECT id FROM import_listing_mappings WHERE property_id = '") +
                  listing.text().toUtf8() + "'");
        if (!found.isEmpty()) {
            return domain::DomainId::parse(found.first()).value();
        }
        const domain::DomainId id = newId();
        ok(
            db().run("INSERT INTO import_listing_mappings (id, portfolio_id, source_profile_id, "
                     "source_listing_key, property_id, state, status, user_confirmed, version, "
                     "source_provenance, created_at, updated_at, archived_at) VALUES (?, ?, "
                     "'airbnb_earnings_us_en', ?, ?, 'confirmed', 'active', 1, 1, 'csv', ?5, ?5, "
                     "NULL)",
                     id.text(), portfolio.text(), QStringLiteral("listing-") + listing.text(),
                     listing.text(), QString::fromLatin1(createdText)));
        return id;
    }

    // A source row still 'ready', so that links can be added; commitRow finishes it.
    domain::DomainId sourceRow(const domain::DomainId& batchId, const QString& identity,
                               const QString& rowFingerprint) {
        const domain::DomainId id = newId();
        ok(db().run(
            "INSERT INTO import_rows (id, batch_id, row_index, row_fingerprint, "
            "sanitized_row_identity, source_listing_key, mapping_id, property_id, "
            "duplicate_decision, status, safe_failure_code, local_start_date, "
            "local_end_exclusive_date, currency_code, gross_amount_minor, "
            "platform_fee_minor, nightly_source_version, created_at, updated_at) VALUES "
            "(?, ?, (SELECT count(*) FROM import_rows), ?, ?, 'listing-1', ?, ?, 'none', "
            "'ready', NULL, NULL, NULL, 'USD', NULL, NULL, NULL, ?7, ?7)",
            id.text(), batchId.text(), rowFingerprint, identity, mappingOf(property).text(),
            property.text(), QString::fromLatin1(createdText)));
        return id;
    }

    void commitRow(const domain::DomainId& rowId) {
        ok(db().run("UPDATE import_rows SET status = 'committed' WHERE id = ?", rowId.text()));
    }

    void link(const domain::DomainId& batchId, const domain::DomainId& rowId, const char* kind,
              const domain::DomainId& recordId, const char* table) {
        const domain::DomainId id = newId();
        ok(db().run(QStringLiteral("INSERT INTO import_record_links (id, portfolio_id, batch_id, "
                                   "row_id, record_kind, record_id, authority_token_at_commit, "
                                   "idempotency_key, created_at, rolled_back_at) SELECT ?, ?, ?, "
                                   "?, ?, id, updated_at, 'commit-' || ?1, updated_at, NULL FROM "
                                   "%1 WHERE id = ?6")
                        .arg(QLatin1String(table))
                        .toUtf8(),
                    id.text(), portfolio.text(), batchId.text(), rowId.text(),
                    QString::fromLatin1(kind), recordId.text()));
    }

    struct ImportedLine {
        QString treatment = QStringLiteral("qualifying_rental_income");
        std::int64_t amount = 30000;
        std::optional<QString> sourceFingerprint = std::nullopt;
        std::optional<QString> externalReference = std::nullopt;
        domain::ReviewState review = domain::ReviewState::confirmed;
    };

    // The lines of one import row, as one income group named after the row.
    QList<domain::IncomeTransactionRecord> importedIncome(const domain::DomainId& batchId,
                                                          const domain::DomainId& rowId,
                                                          const QList<ImportedLine>& lines) {
        std::vector<domain::IncomeInput> inputs;
        // The bundle's own request, carried by its first line; the row id stays free for the
        // stay that a repair restores.
        const domain::DomainId requestId = newId();
        int index = 0;
        for (const ImportedLine& line : lines) {
            const std::optional<domain::DomainId> request =
                index == 0 ? std::optional(requestId) : std::nullopt;
            const bool fee = line.treatment == QLatin1String("platform_fee");
            inputs.push_back(domain::IncomeInput{
                .transactionDate = incomeDate("2025-06-04"),
                .payoutBreakdown = std::nullopt,
                .bookingMetadata = std::nullopt,
                .rememberFeeRate = false,
                .servicePeriod = std::nullopt,
                .amountMinor = line.amount,
                .currencyCode = QStringLiteral("USD"),
                .componentKind = fee ? domain::IncomeComponentKind::platformFee
                                     : domain::IncomeComponentKind::accommodation,
                .sourceKind = domain::RecordSourceKind::import,
                .sourceKey = rowId.text() + QStringLiteral("-") + QString::number(index++),
                .sourceFingerprint = line.sourceFingerprint,
                .importLinkKey = batchId.text(),
                .reviewState = line.review,
                .belongsToStay = false,
                .entryKind = domain::IncomeEntryKind::standard,
                .adjustsTransactionId = std::nullopt,
                .duplicatedFromTransactionId = std::nullopt,
                .notes = std::nullopt,
                .referenceLabel = std::nullopt,
                .treatmentId = line.treatment,
                .manualSourceSubtype = std::nullopt,
                .requestId = request,
                .manualEntryGroupId = rowId,
                .sourceLabel = std::nullopt,
                .externalReference = line.externalReference,
            });
        }
        const auto created = income().commitIncomeBundle(domain::CommitIncomeBundleCommand{
            .portfolioId = portfolio,
            .propertyId = property,
            .requestId = requestId,
            .manualEntryGroupId = rowId,
            .incomeLines = QList<domain::IncomeInput>(inputs.cbegin(), inputs.cend()),
            .auditCorrelationId = newId(),
            .occurredAt = scopeInstant(createdText),
        });
        if (!created.isSuccess()) {
            throw std::runtime_error("income bundle: " + created.failure().code().toStdString());
        }
        return created.value().incomeTransactions;
    }

    // Closes the fixture's gateway and opens the file again with the application's repairs.
    void reopenWithRepairs() {
        gateway->dispose();
        gateway = openTestWorkspace(file, sqlite::Synchronous::Off,
                                    std::make_shared<ImportStartupRepairs>());
    }

    QString one(QByteArrayView sql) { return query(sql).value(0); }
};

}  // namespace corvel::data::testing
