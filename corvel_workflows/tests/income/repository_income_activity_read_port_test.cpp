#include "corvel_workflows/income/repository_income_activity_read_port.h"

#include "corvel_data/imports/sql_import_repository.h"
#include "corvel_data/tests/imports/import_repair_fixture.h"
#include "corvel_workflows/income/imported_income_label.h"

#include <gtest/gtest.h>

namespace corvel::workflows {
namespace {

using domain::DomainId;

class IncomeActivityTest : public data::testing::ImportRepairTest {
protected:
    // The import history as the import repository reads it.
    IncomeActivityImportHistory history() { return importRepositoryHistory(gateway->imports()); }

    IncomeWorkflowResult<QList<IncomeActivityRow>> activity(QList<DomainId> listings) {
        RepositoryIncomeActivityReadPort port(income(), gateway->queries(), history(), groups);
        return port.queryIncomeActivity(IncomeActivityQuery{
            .portfolioId = portfolio,
            .propertyIds = std::move(listings),
            .range = IncomeLocalDateRange{.start = *engine::LocalDate::parse("2025-01-01"),
                                          .end = *engine::LocalDate::parse("9999-12-30")},
        });
    }

    QList<IncomeActivityRow> rows(QList<DomainId> listings) {
        auto result = activity(std::move(listings));
        if (!result.isSuccess()) {
            throw std::runtime_error("activity refused");
        }
        EXPECT_EQ(result.success()->code(), IncomeWorkflowCode::manualEntryGroupUpdated);
        return result.success()->value();
    }

    struct Line {
        std::optional<DomainId> batch;
        const char* key;
        domain::RecordSourceKind kind = domain::RecordSourceKind::import;
    };

    domain::IncomeInput input(const Line& line, const DomainId& group) {
        return domain::IncomeInput{
            .transactionDate = data::testing::incomeDate("2025-06-04"),
            .payoutBreakdown = std::nullopt,
            .bookingMetadata = std::nullopt,
            .rememberFeeRate = false,
            .servicePeriod = std::nullopt,
            .amountMinor = 5000,
            .currencyCode = QStringLiteral("USD"),
            .componentKind = domain::IncomeComponentKind::cleaningFee,
            .sourceKind = line.kind,
            .sourceKey = QString::fromLatin1(line.key),
            .sourceFingerprint = std::nullopt,
            .importLinkKey = line.batch ? std::optional(line.batch->text()) : std::nullopt,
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
            .manualEntryGroupId = group,
            .sourceLabel = std::nullopt,
            .externalReference = std::nullopt,
        };
    }

    // A stay of the batch (none: a manual stay) with the given lines.
    domain::StayRecord stayWith(const char* checkIn, const char* checkOut,
                                const std::optional<DomainId>& batchId, const QList<Line>& lines) {
        const DomainId group = newId();
        std::vector<domain::IncomeInput> grouped;
        for (const Line& line : lines) {
            grouped.push_back(input(line, group));
        }
        const bool imported = batchId.has_value();
        const auto committedStay =
            income().commitStayBundle(
                domain::CommitStayBundleCommand{
                    .stay =
                        domain::StayInput{
                            .portfolioId = portfolio,
                            .bookingMetadata = std::nullopt,
                            .suggestedLifecycle = std::nullopt,
                            .propertyId = property,
                            .checkInDate = data::testing::incomeDate(checkIn),
                            .checkOutDate = data::testing::incomeDate(checkOut),
                            .accommodationAmountMinor = 0,
                            .currencyCode = QStringLiteral("USD"),
                            .sourceKind = imported ? domain::RecordSourceKind::import
                                                   : domain::RecordSourceKind::manual,
                            .sourceKey = QStringLiteral("stay-") + QString::fromLatin1(checkIn),
                            .sourceFingerprint = std::nullopt,
                            .importLinkKey =
                                imported ? std::optional(batchId->text()) : std::nullopt,
                            .reviewState = domain::ReviewState::confirmed,
                            .notes = std::nullopt,
                            .referenceLabel = std::nullopt,
                            .lifecycle = domain::StayLifecycleKind::completed,
                            .manualSourceSubtype =
                                imported ? std::nullopt
                                         : std::optional(
                                               domain::ManualIncomeSourceSubtype::directBooking),
                            .requestId = group,
                            .manualEntryGroupId = group,
                            .sourceLabel = std::nullopt,
                            .externalReference = std::nullopt,
                        },
                    .nightlyValues = {},
                    .incomeLines = QList<domain::IncomeInput>(grouped.cbegin(), grouped.cend()),
                    .nightlyBreakdownState = domain::NightlyBreakdownState::incomplete,
                    .activeNightlyVersion = std::nullopt,
                    .auditCorrelationId = newId(),
                    .occurredAt = data::testing::scopeInstant(createdText),
                });
        if (!committedStay.isSuccess()) {
            throw std::runtime_error("stay: " + committedStay.failure().code().toStdString());
        }
        return committedStay.value().stay;
    }

    const IncomeActivityRow& rowOf(const QList<IncomeActivityRow>& all, const DomainId& stayId) {
        for (const IncomeActivityRow& row : all) {
            if (row.group.stay && row.group.stay->id == stayId) {
                return row;
            }
        }
        throw std::runtime_error("no row of the stay");
    }

    std::map<QString, ManualEntryGroupReadModel> groups;
};

TEST_F(IncomeActivityTest, RowsShowMissingIncomeAndTheImportTheyCameFrom) {
    EXPECT_TRUE(rows({}).isEmpty());

    const DomainId earnings = batch("airbnb_earnings_us_en");
    const auto empty = stayWith("2025-06-01", "2025-06-04", std::nullopt, {});
    const auto imported = stayWith("2025-07-01", "2025-07-04", earnings,
                                   {Line{earnings, "in-a"}, Line{earnings, "in-b"}});
    const auto mixed = stayWith(
        "2025-08-01", "2025-08-04", earnings,
        {Line{earnings, "in-c"}, Line{std::nullopt, "manual", domain::RecordSourceKind::manual}});
    // A batch that never committed labels nothing.
    const DomainId pending = batch("airbnb_earnings_us_en", "1.0.0", "notRequested", "pending");
    const auto uncommitted = stayWith("2025-09-01", "2025-09-04", pending, {Line{pending, "in-d"}});

    const QList<IncomeActivityRow> all = rows({property, property});
    ASSERT_EQ(all.size(), 4);
    const IncomeActivityRow& bare = rowOf(all, empty.id);
    EXPECT_EQ(bare.qualityCodes, QList<QString>{QStringLiteral("income_components_missing")});
    EXPECT_EQ(bare.group.source.kind, ManualIncomeSourceKind::directBooking);
    EXPECT_EQ(bare.group.source.reference, QStringLiteral("stay-2025-06-01"));
    EXPECT_FALSE(bare.importBatch);

    const IncomeActivityRow& labelled = rowOf(all, imported.id);
    EXPECT_TRUE(labelled.qualityCodes.isEmpty());
    EXPECT_EQ(labelled.group.transactions.size(), 2);
    EXPECT_EQ(labelled.importBatch, IncomeActivityImportBatch{QStringLiteral("Airbnb CSV import")});
    EXPECT_FALSE(rowOf(all, mixed.id).importBatch);
    EXPECT_FALSE(rowOf(all, uncommitted.id).importBatch);

    // Every row's group is handed back under its id.
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(groups.at(labelled.group.groupId.text()), labelled.group);
}

TEST_F(IncomeActivityTest, ArchivedIncomeJoinsAndADamagedStoredValueIsNotRetried) {
    const auto kept = stayWith("2025-06-01", "2025-06-04", std::nullopt,
                               {Line{std::nullopt, "kept", domain::RecordSourceKind::manual}});
    const auto gone = stayWith("2025-07-01", "2025-07-04", std::nullopt,
                               {Line{std::nullopt, "gone", domain::RecordSourceKind::manual}});
    ok(
        db().run("UPDATE income_transactions SET archived_at = '2025-04-02T00:00:00.000Z' WHERE "
                 "stay_id = ?",
                 gone.id.text()));
    archive("stays", gone.id);
    // Archived, and no longer readable in full: shown as what its source record tells.
    const auto lost = stayWith("2025-08-01", "2025-08-04", std::nullopt,
                               {Line{std::nullopt, "lost", domain::RecordSourceKind::manual}});
    ok(
        db().run("UPDATE income_transactions SET archived_at = '2025-04-02T00:00:00.000Z' WHERE "
                 "stay_id = ?",
                 lost.id.text()));
    archive("stays", lost.id);
    ok(
        db().run("UPDATE income_record_extensions SET booking_metadata_json = '[1]' WHERE "
                 "income_transaction_id IN (SELECT id FROM income_transactions WHERE stay_id = ?)",
                 lost.id.text()));

    const QList<IncomeActivityRow> all = rows({property});
    ASSERT_EQ(all.size(), 3);
    const IncomeActivityRow& historical = all.last();
    EXPECT_FALSE(historical.group.stay);
    EXPECT_EQ(historical.group.reviewState, ManualEntryReviewState::archived);
    EXPECT_EQ(historical.group.transactions.first().componentId,
              QStringLiteral("historical_income"));
    EXPECT_EQ(historical.qualityCodes.first(), QStringLiteral("historical_detail_limited"));
    EXPECT_EQ(historical.inclusionCodes, QList<QString>{QStringLiteral("archived_historical")});
    EXPECT_EQ(rowOf(all, kept.id).group.reviewState, ManualEntryReviewState::confirmed);
    const IncomeActivityRow& archived = rowOf(all, gone.id);
    EXPECT_EQ(archived.group.reviewState, ManualEntryReviewState::archived);
    ASSERT_EQ(archived.group.transactions.size(), 1);
    EXPECT_EQ(archived.group.transactions.first().reviewState, ManualEntryReviewState::archived);

    // A stored value that does not decode fails the read; trying again would not help.
    ok(db().run("UPDATE stay_record_extensions SET booking_metadata_json = '[1]' WHERE stay_id = ?",
                kept.id.text()));
    const auto refused = activity({property});
    ASSERT_TRUE(refused.isRejected());
    EXPECT_EQ(refused.rejected()->failure().code, IncomeWorkflowCode::unexpectedLocalFailure);
    EXPECT_FALSE(refused.rejected()->failure().retryable);
}

domain::IncomeTransactionRecord importedLine(const char* treatment, std::int64_t amount,
                                             domain::RecordSourceKind kind, const char* key) {
    const DomainId id = *DomainId::tryParse(u"01890a5d-ac96-774b-bcce-b302099a8057");
    const domain::Instant at = data::testing::scopeInstant("2025-06-01T00:00:00.000Z");
    return domain::IncomeTransactionRecord{
        .id = id,
        .payoutBreakdown = std::nullopt,
        .bookingMetadata = std::nullopt,
        .portfolioId = id,
        .propertyId = id,
        .stayId = std::nullopt,
        .transactionDate = data::testing::incomeDate("2025-06-01"),
        .servicePeriod = std::nullopt,
        .amountMinor = amount,
        .currencyCode = QStringLiteral("USD"),
        .componentKind = domain::IncomeComponentKind::accommodation,
        .entryKind = domain::IncomeEntryKind::standard,
        .adjustsTransactionId = std::nullopt,
        .duplicatedFromTransactionId = std::nullopt,
        .sourceKind = kind,
        .sourceKey = QString::fromLatin1(key),
        .sourceFingerprint = std::nullopt,
        .importLinkKey = std::nullopt,
        .reviewState = domain::ReviewState::confirmed,
        .createdAt = at,
        .updatedAt = at,
        .archivedAt = std::nullopt,
        .treatmentId = QString::fromLatin1(treatment),
        .manualSourceSubtype = std::nullopt,
        .requestId = std::nullopt,
        .manualEntryGroupId = std::nullopt,
        .sourceLabel = std::nullopt,
        .externalReference = std::nullopt,
        .auditCorrelationId = std::nullopt,
        .notes = std::nullopt,
        .referenceLabel = std::nullopt,
        .revision = 1,
    };
}

TEST(ImportedIncomeLabel, NamesEachKindOfImportedLine) {
    using Kind = domain::RecordSourceKind;
    struct Case {
        const char* treatment;
        std::int64_t amount;
        Kind kind;
        const char* key;
        std::optional<QString> label;
    };
    const Case cases[] = {
        {"platform_fee", -1500, Kind::import, "fee", QStringLiteral("Platform fee refund")},
        {"platform_fee", 1500, Kind::manual, "fee", QStringLiteral("Platform fee")},
        {"net_rental_payout", -1, Kind::import, "payout", QStringLiteral("Payout adjustment")},
        {"net_rental_payout", 0, Kind::import, "payout", QStringLiteral("Payout received")},
        {"qualifying_rental_income", -100, Kind::import, "row-7-other_guest_revenue",
         QStringLiteral("Earnings adjustment")},
        {"qualifying_rental_income", 0, Kind::import, "row-7-other_guest_revenue",
         QStringLiteral("Gross earnings")},
        {"qualifying_rental_income", 100, Kind::manual, "row-7-other_guest_revenue", std::nullopt},
        {"qualifying_rental_income", 100, Kind::import, "row-7-other_guest_revenue-x",
         std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << test.treatment << " " << test.amount << " " << test.key);
        EXPECT_EQ(
            importedIncomeLabel(importedLine(test.treatment, test.amount, test.kind, test.key)),
            test.label);
    }
}

}  // namespace
}  // namespace corvel::workflows
