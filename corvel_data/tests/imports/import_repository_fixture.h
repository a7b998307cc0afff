#pragma once

#include "corvel_data/imports/sql_import_repository.h"
#include "corvel_data/tests/repositories/scope_repository_fixture.h"
#include "corvel_domain/imports/import_commands.h"

#include <QString>

#include <gtest/gtest.h>

#include <stdexcept>

namespace corvel::data::testing {

// A fresh workspace opened through the gateway, with a listing, and shortcuts for import
// previews and listing mappings.
class ImportRepositoryTest : public ScopeRepositoryTest {
protected:
    static constexpr char importAt[] = "2025-05-01T08:00:00.000Z";
    static constexpr char earnings[] = "airbnb_earnings_us_en";

    void SetUp() override {
        ScopeRepositoryTest::SetUp();
        seaView = listing(QStringLiteral("Sea View")).id;
    }

    SqlImportRepository& imports() { return gateway->imports(); }

    domain::ImportMutationContext context(const char* at = importAt) const {
        return {portfolio, scopeInstant(at)};
    }

    // 64 lower-case hex digits: the fill digit, then the serial in 63 zero-padded digits.
    static QString hex64(int serial, char fill = 'a') {
        return QLatin1Char(fill) + QStringLiteral("%1").arg(serial, 63, 16, QLatin1Char('0'));
    }

    // A ready-looking earnings row of the listing key, fingerprinted by its index.
    static domain::SanitizedImportRowPlan plan(
        int index, const QString& listingKey = QStringLiteral("Sea View")) {
        domain::SanitizedImportRowPlan row;
        row.rowIndex = index;
        row.rowFingerprint = hex64(index, 'f');
        row.sanitizedRowIdentity = QStringLiteral("r:%1|ref:x%1").arg(index);
        row.sourceListingKey = listingKey;
        row.localStartDate = QStringLiteral("2025-06-01");
        row.localEndExclusiveDate = QStringLiteral("2025-06-04");
        row.currencyCode = QStringLiteral("EUR");
        row.grossAmountMinor = 30000;
        row.platformFeeMinor = 900;
        return row;
    }

    // A supported preview of one file (serial) under its own key.
    domain::CreateImportPreviewCommand preview(int file, QList<domain::SanitizedImportRowPlan> rows,
                                               const char* profile = earnings) const {
        domain::CreateImportPreviewCommand command{.context = context()};
        command.sourceProfileId = QString::fromLatin1(profile);
        command.sourceProfileVersion = QStringLiteral("1");
        command.profileSupported = true;
        command.fileHash = hex64(file, 'c');
        command.idempotencyKey = QStringLiteral("preview-%1").arg(file);
        command.rows = std::move(rows);
        return command;
    }

    domain::SaveImportListingMappingCommand mappingCommand(const QString& listingKey,
                                                           const char* at = importAt) const {
        domain::SaveImportListingMappingCommand command{.context = context(at)};
        command.sourceProfileId = QString::fromLatin1(earnings);
        command.sourceListingKey = listingKey;
        command.propertyId = seaView;
        return command;
    }

    domain::ImportListingMappingRecord mapping(
        const QString& listingKey = QStringLiteral("Sea View")) {
        const auto saved = imports().saveMapping(mappingCommand(listingKey));
        if (!saved.isSuccess()) {
            throw std::runtime_error("mapping: " + saved.failure().code().toStdString());
        }
        return saved.value();
    }

    domain::ImportPreviewRecord stored(const domain::CreateImportPreviewCommand& command) {
        const auto created = imports().createPreview(command);
        if (!created.isSuccess()) {
            throw std::runtime_error("preview: " + created.failure().code().toStdString());
        }
        return created.value();
    }

    // Commits a ready batch the way the triggers demand: an imported stay per ready row, linked
    // while the row is ready, then the rows and the batch marked committed.
    void commitBySql(const domain::ImportPreviewRecord& preview) {
        const QString batch = preview.batch.fields().id.text();
        int serial = 0;
        for (const auto& row : preview.rows) {
            if (row.fields().status != domain::ImportRowStatus::ready) {
                continue;
            }
            const QString stay = gateway->idGenerator().next().text();
            const QString link = gateway->idGenerator().next().text();
            ok(
                db().run("INSERT INTO stays VALUES (?1, ?2, ?3, '2025-06-01', '2025-06-04', 30000, "
                         "'EUR', 'import', ?4, NULL, ?5, 'confirmed', 'incomplete', NULL, ?6, ?6, "
                         "NULL)",
                         stay, portfolio.text(), row.fields().propertyId->text(),
                         row.fields().id.text(), batch, QString::fromLatin1(importAt)));
            ok(
                db().run("INSERT INTO import_record_links VALUES (?1, ?2, ?3, ?4, 'stay', ?5, ?6, "
                         "?7, ?6, NULL)",
                         link, portfolio.text(), batch, row.fields().id.text(), stay,
                         QString::fromLatin1(importAt),
                         QStringLiteral("commit-%1:%2").arg(batch).arg(serial++)));
        }
        ok(
            db().run("UPDATE import_rows SET status = 'committed' WHERE batch_id = ? AND status = "
                     "'ready'",
                     batch));
        ok(
            db().run("UPDATE import_batches SET commit_status = 'committed', committed_at = ?, "
                     "rollback_status = 'eligible' WHERE id = ?",
                     QString::fromLatin1(importAt), batch));
    }

    domain::DomainId seaView = scopeId(correlationText);
};

}  // namespace corvel::data::testing
