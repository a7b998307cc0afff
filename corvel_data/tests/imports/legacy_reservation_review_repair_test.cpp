#include "corvel_data/imports/import_startup_repairs.h"

#include "corvel_data/tests/imports/import_repair_fixture.h"

#include <gtest/gtest.h>

namespace corvel::data {
namespace {

using domain::DomainId;
using domain::StayLifecycleKind;

class LegacyReviewRepairTest : public testing::ImportRepairTest {
protected:
    struct Reservation {
        DomainId batch;
        DomainId row;
        DomainId stay;
        DomainId income;
    };

    // A reservation row of the reservations export with its pending stay and income, both as
    // the import wrote them.
    Reservation reservation(const QString& checkIn, const QString& checkOut, char fill,
                            StayLifecycleKind lifecycle = StayLifecycleKind::reviewRequired,
                            const char* version = "1.1.0", const char* kind = "r") {
        const DomainId batchId = batch("airbnb_reservations_us_en", version);
        const DomainId row = sourceRow(batchId,
                                       QStringLiteral("r:%1|ref:%2|in:%3|out:%4|kind:%5")
                                           .arg(QChar::fromLatin1(fill), fingerprint(fill), checkIn,
                                                checkOut, QString::fromLatin1(kind)),
                                       fingerprint(fill));
        const auto stay = income().commitStayBundle(domain::CommitStayBundleCommand{
            .stay =
                domain::StayInput{
                    .portfolioId = portfolio,
                    .bookingMetadata = std::nullopt,
                    .suggestedLifecycle = std::nullopt,
                    .propertyId = property,
                    .checkInDate = domain::LocalDate::parse(checkIn).value(),
                    .checkOutDate = domain::LocalDate::parse(checkOut).value(),
                    .accommodationAmountMinor = 0,
                    .currencyCode = QStringLiteral("USD"),
                    .sourceKind = domain::RecordSourceKind::import,
                    .sourceKey = QStringLiteral("stay-") + fingerprint(fill).left(16),
                    .sourceFingerprint = fingerprint(fill),
                    .importLinkKey = batchId.text(),
                    .reviewState = domain::ReviewState::pending,
                    .notes = std::nullopt,
                    .referenceLabel = std::nullopt,
                    .lifecycle = lifecycle,
                    .manualSourceSubtype = std::nullopt,
                    .requestId = row,
                    .manualEntryGroupId = row,
                    .sourceLabel = std::nullopt,
                    .externalReference = std::nullopt,
                },
            .nightlyValues = {},
            .incomeLines = {},
            .nightlyBreakdownState = domain::NightlyBreakdownState::incomplete,
            .activeNightlyVersion = std::nullopt,
            .auditCorrelationId = newId(),
            .occurredAt = testing::scopeInstant(createdText),
        });
        if (!stay.isSuccess()) {
            throw std::runtime_error("stay: " + stay.failure().code().toStdString());
        }
        const auto incomes = importedIncome(batchId, row,
                                            {ImportedLine{.sourceFingerprint = fingerprint(fill),
                                                          .review = domain::ReviewState::pending}});
        link(batchId, row, "stay", stay.value().stay.id, "stays");
        link(batchId, row, "income", incomes.first().id, "income_transactions");
        commitRow(row);
        return {batchId, row, stay.value().stay.id, incomes.first().id};
    }

    // "review state|lifecycle" of the stay, "review state|updated_at" of the income.
    QString stayState(const DomainId& stay) {
        return one(QByteArray("SELECT s.review_state || '|' || x.lifecycle_state FROM stays s "
                              "JOIN stay_record_extensions x ON x.stay_id = s.id WHERE s.id = '") +
                   stay.text().toUtf8() + "'");
    }
    QString incomeState(const DomainId& income) {
        return one(QByteArray("SELECT review_state || '|' || (updated_at = created_at) FROM "
                              "income_transactions WHERE id = '") +
                   income.text().toUtf8() + "'");
    }

    StartupRepairOutcome repairDirectly() {
        auto repaired = ImportStartupRepairs().repairLegacyReservationImportReview(
            gateway->database(), gateway->idGenerator(), domain::Instant::now());
        if (!repaired) {
            throw std::runtime_error("repair: " + repaired.error().code().toStdString());
        }
        return *repaired;
    }
};

TEST_F(LegacyReviewRepairTest, AnOpenConfirmsAFutureReservationAsBookedOnce) {
    const Reservation next = reservation(localDay(30), localDay(33), 'a');

    reopenWithRepairs();
    EXPECT_EQ(stayState(next.stay), QStringLiteral("confirmed|booked"));
    EXPECT_EQ(incomeState(next.income), QStringLiteral("confirmed|1"));
    EXPECT_EQ(
        query("SELECT action_kind, entity_type, entity_id, metadata_json FROM audit_events "
              "WHERE metadata_json LIKE '%legacy_import_review_repair%' ORDER BY id"),
        (QStringList{QStringLiteral("incomeCreated|income_transaction|%1|{\"operation\":\"legacy_"
                                    "import_review_repair\",\"record_count\":\"1\"}")
                         .arg(next.income.text()),
                     QStringLiteral("stayBundleCommitted|stay|%1|{\"operation\":\"legacy_import_"
                                    "review_repair\",\"record_count\":\"1\"}")
                         .arg(next.stay.text())}));

    const QString auditBefore = one("SELECT count(*) FROM audit_events");
    reopenWithRepairs();
    EXPECT_EQ(one("SELECT count(*) FROM audit_events"), auditBefore);
}

TEST_F(LegacyReviewRepairTest, OnlyUntouchedRecordsOfTheLegacyExportAreConfirmed) {
    const Reservation over = reservation(localDay(-3), localDay(0), 'a');
    const Reservation booked =
        reservation(localDay(40), localDay(42), 'b', StayLifecycleKind::booked);
    const Reservation newer =
        reservation(localDay(50), localDay(52), 'c', StayLifecycleKind::reviewRequired, "1.0.0");
    const Reservation cancellation = reservation(localDay(60), localDay(62), 'd',
                                                 StayLifecycleKind::reviewRequired, "1.1.0", "c");
    const Reservation edited = reservation(localDay(70), localDay(72), 'e');
    ok(
        db().run("UPDATE income_transactions SET updated_at = '2025-04-02T00:00:00.000Z' WHERE "
                 "id = ?",
                 edited.income.text()));
    // Shares nights with the booked reservation, which occupies them: left in review.
    const Reservation shared = reservation(localDay(41), localDay(44), 'f');

    const StartupRepairOutcome outcome = repairDirectly();
    struct Case {
        const char* name;
        const Reservation& reservation;
        const char* stay;
        const char* income;
    };
    const Case cases[] = {
        {"over today", over, "confirmed|completed", "confirmed|1"},
        {"booked", booked, "confirmed|booked", "confirmed|1"},
        {"other version", newer, "pending|review_required", "pending|1"},
        {"cancellation row", cancellation, "pending|review_required", "pending|1"},
        {"income edited", edited, "confirmed|booked", "pending|0"},
        {"overlapping", shared, "pending|review_required", "confirmed|1"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(stayState(test.reservation.stay), QString::fromLatin1(test.stay));
        EXPECT_EQ(incomeState(test.reservation.income), QString::fromLatin1(test.income));
    }
    EXPECT_EQ(outcome.repaired, 6);
    EXPECT_EQ(outcome.skipped, 0);
    EXPECT_EQ(outcome.changes.size(), 6);
}

}  // namespace
}  // namespace corvel::data
