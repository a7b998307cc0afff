#include "corvel_data/income/sql_income_repository.h"

#include "corvel_data/tests/income/income_repository_fixture.h"

#include <gtest/gtest.h>

#include <chrono>

namespace corvel::data {
namespace {

using domain::IncomeFailureKind;
using domain::NightlyBreakdownState;
using testing::expectFailure;
using testing::IncomeDraft;
using testing::nightlyValue;

class StayBundleTest : public testing::IncomeRepositoryTest {};

TEST_F(StayBundleTest, CompleteStayNeedsOneValuePerNightAddingUpToTheAmount) {
    const auto stay = stayDraft();
    const auto twoNights = income().commitStayBundle(
        stayCommand(stay, {nightlyValue("2025-06-01", 15000), nightlyValue("2025-06-02", 15000)}));
    expectFailure(twoNights.failure(), IncomeFailureKind::nightlyCoverage,
                  "nightly_coverage_or_sum_invalid");
    EXPECT_EQ(count("stays"), 0);
    EXPECT_EQ(count("stay_nightly_values"), 0);
    EXPECT_TRUE(incomeAudit().isEmpty());

    const auto command = stayCommand(stay, threeNights(), {IncomeDraft{}});
    const domain::StayBundleRecord first = committed(command);
    EXPECT_EQ(first.stay.nightlyBreakdownState, NightlyBreakdownState::complete);
    EXPECT_EQ(first.stay.activeNightlyVersion, QStringLiteral("v1"));
    EXPECT_EQ(first.stay.requestId, stay.requestId);
    EXPECT_EQ(first.stay.auditCorrelationId, command.auditCorrelationId);
    EXPECT_EQ(first.stay.authorityRevision, 1);
    ASSERT_EQ(first.nightlyValues.size(), 3);
    EXPECT_EQ(first.nightlyValues.first().localDate, testing::incomeDate("2025-06-01"));
    ASSERT_EQ(first.incomeTransactions.size(), 1);
    EXPECT_EQ(first.incomeTransactions.first().stayId, first.stay.id);

    // The same command again is answered with what is stored.
    const domain::StayBundleRecord again = committed(command);
    EXPECT_EQ(again, first);
    EXPECT_EQ(count("stays"), 1);
    EXPECT_EQ(count("stay_nightly_values"), 3);
    EXPECT_EQ(count("income_transactions"), 1);
    EXPECT_EQ(incomeAudit(),
              QStringList{QStringLiteral("application|stayBundleCommitted|stay|{\"operation\":"
                                         "\"stay_bundle_commit\",\"record_count\":\"5\"}")});
}

TEST_F(StayBundleTest, RefusesBrokenBundlesBeforeReadingAnything) {
    struct Case {
        const char* name;
        std::function<domain::CommitStayBundleCommand()> command;
        IncomeFailureKind kind;
        const char* code;
    };
    const auto stay = stayDraft();
    IncomeDraft accommodation;
    accommodation.component = domain::IncomeComponentKind::accommodation;
    accommodation.amount = 30000;
    IncomeDraft wrongAccommodation = accommodation;
    wrongAccommodation.amount = 29999;
    IncomeDraft euro;
    euro.currency = QStringLiteral("EUR");
    auto sameDateTwice = [&] {
        return stayCommand(stay,
                           {nightlyValue("2025-06-01", 10000), nightlyValue("2025-06-01", 10000),
                            nightlyValue("2025-06-03", 10000)});
    };
    auto importedRestoring = [&](domain::StayLifecycleKind restore) {
        auto draft = stay;
        draft.sourceKind = domain::RecordSourceKind::import;
        draft.subtype = std::nullopt;
        draft.lifecycle = domain::StayLifecycleKind::reviewRequired;
        draft.suggestedLifecycle = restore;
        return stayCommand(draft, threeNights());
    };
    const Case cases[] = {
        {"same night twice", sameDateTwice, IncomeFailureKind::nightlyCoverage,
         "nightly_coverage_or_sum_invalid"},
        {"sum differs",
         [&] {
             return stayCommand(
                 stay, {nightlyValue("2025-06-01", 10000), nightlyValue("2025-06-02", 10000),
                        nightlyValue("2025-06-03", 9999)});
         },
         IncomeFailureKind::nightlyCoverage, "nightly_coverage_or_sum_invalid"},
        {"night outside the stay",
         [&] {
             return stayCommand(
                 stay, {nightlyValue("2025-06-01", 10000), nightlyValue("2025-06-02", 10000),
                        nightlyValue("2025-06-04", 10000)});
         },
         IncomeFailureKind::nightlyCoverage, "nightly_coverage_or_sum_invalid"},
        {"other version even when incomplete",
         [&] {
             return stayCommand(stay, {nightlyValue("2025-06-01", 10000, "v2")}, {},
                                NightlyBreakdownState::incomplete);
         },
         IncomeFailureKind::invalidInput, "nightly_provenance_invalid"},
        {"complete without version",
         [&] { return stayCommand(stay, {}, {}, NightlyBreakdownState::complete, std::nullopt); },
         IncomeFailureKind::nightlyCoverage, "nightly_version_required"},
        {"two accommodation lines",
         [&] {
             return stayCommand(stay, threeNights(), {accommodation, accommodation});
         },
         IncomeFailureKind::invalidInput, "accommodation_component_mismatch"},
        {"accommodation line of another amount",
         [&] { return stayCommand(stay, threeNights(), {wrongAccommodation}); },
         IncomeFailureKind::invalidInput, "accommodation_component_mismatch"},
        {"line in another currency", [&] { return stayCommand(stay, threeNights(), {euro}); },
         IncomeFailureKind::invalidInput, "stay_bundle_input_invalid"},
        {"restore lifecycle on a manual stay",
         [&] {
             auto draft = stay;
             draft.suggestedLifecycle = domain::StayLifecycleKind::booked;
             return stayCommand(draft, threeNights());
         },
         IncomeFailureKind::invalidInput, "stay_bundle_input_invalid"},
        {"restore to cancelled",
         [&] { return importedRestoring(domain::StayLifecycleKind::cancelled); },
         IncomeFailureKind::invalidInput, "stay_bundle_input_invalid"},
        {"check-out on check-in",
         [&] {
             auto draft = stay;
             draft.checkOut = draft.checkIn;
             return stayCommand(draft, {}, {}, NightlyBreakdownState::incomplete, std::nullopt);
         },
         IncomeFailureKind::invalidInput, "stay_bundle_input_invalid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = income().commitStayBundle(c.command());
        ASSERT_TRUE(result.isRejected());
        expectFailure(result.failure(), c.kind, c.code);
    }
    EXPECT_EQ(count("stays"), 0);

    // A single accommodation line of the stay's amount is fine.
    EXPECT_TRUE(
        income().commitStayBundle(stayCommand(stay, threeNights(), {accommodation})).isSuccess());
}

TEST_F(StayBundleTest, AuditNamesTheOverlapRestoreLifecycle) {
    auto stay = stayDraft();
    stay.sourceKind = domain::RecordSourceKind::import;
    stay.subtype = std::nullopt;
    stay.lifecycle = domain::StayLifecycleKind::reviewRequired;
    stay.suggestedLifecycle = domain::StayLifecycleKind::booked;
    stay.checkOut = testing::incomeDate("2025-06-03");
    stay.amount = 20000;
    stay.sourceKey = QStringLiteral("HMABC123");
    stay.sourceFingerprint = QString(64, QLatin1Char('a'));
    committed(stayCommand(stay,
                          {nightlyValue("2025-06-01", 10000), nightlyValue("2025-06-02", 10000)},
                          {IncomeDraft{}}));
    EXPECT_EQ(
        query("SELECT metadata_json FROM audit_events WHERE action_kind = "
              "'stayBundleCommitted'"),
        QStringList{QStringLiteral("{\"operation\":\"stay_bundle_commit\",\"record_count\":\"4\","
                                   "\"overlap_restore_lifecycle\":\"booked\"}")});
    // The audit history still reads the event back.
    EXPECT_TRUE(
        gateway->auditEvents().forCorrelation(testing::scopeId(correlationText)).isSuccess());
}

TEST_F(StayBundleTest, SourceKeyIsTheSameStayOnlyWhenBothFingerprintsProveIt) {
    auto manual = stayDraft();
    manual.sourceKey = QStringLiteral("REF-1");
    const domain::StayBundleRecord stored = committed(stayCommand(manual, threeNights()));
    const QStringList before = query("SELECT * FROM stays");

    // A new request reusing the reference with other dates: no fingerprint proves it is the
    // same booking.
    auto other = stayDraft();
    other.sourceKey = QStringLiteral("REF-1");
    other.checkIn = testing::incomeDate("2025-07-01");
    other.checkOut = testing::incomeDate("2025-07-02");
    other.amount = 10000;
    const auto reused =
        income().commitStayBundle(stayCommand(other, {nightlyValue("2025-07-01", 10000)}));
    expectFailure(reused.failure(), IncomeFailureKind::conflict, "stay_source_identity_conflict");
    EXPECT_EQ(query("SELECT * FROM stays"), before);

    // Imported stays: the same fingerprint is the same stay even with other fields.
    auto imported = stayDraft();
    imported.sourceKind = domain::RecordSourceKind::import;
    imported.subtype = std::nullopt;
    imported.sourceKey = QStringLiteral("ROW-9");
    imported.sourceFingerprint = QString(64, QLatin1Char('b'));
    const domain::StayBundleRecord importedStay = committed(stayCommand(imported, threeNights()));
    auto repeat = stayDraft();
    repeat.sourceKind = domain::RecordSourceKind::import;
    repeat.subtype = std::nullopt;
    repeat.sourceKey = QStringLiteral("ROW-9");
    repeat.sourceFingerprint = imported.sourceFingerprint;
    repeat.lifecycle = domain::StayLifecycleKind::completed;
    EXPECT_EQ(committed(stayCommand(repeat, threeNights())), importedStay);
    repeat.sourceFingerprint = QString(64, QLatin1Char('c'));
    expectFailure(income().commitStayBundle(stayCommand(repeat, threeNights())).failure(),
                  IncomeFailureKind::conflict, "stay_source_identity_conflict");
    EXPECT_EQ(count("stays"), 2);
    EXPECT_NE(stored.stay.id, importedStay.stay.id);
}

TEST_F(StayBundleTest, RequestRepeatsAreCheckedAgainstTheStoredRequest) {
    const domain::DomainId platformId = platform();
    const auto stay = stayDraft();
    committed(stayCommand(stay, threeNights(), {payoutLine(breakdown(platformId))}));
    EXPECT_EQ(query("SELECT platform_id, booked_from, rate_percent FROM income_fee_preferences"),
              QStringList());

    // Same request, another estimated fee.
    expectFailure(income()
                      .commitStayBundle(stayCommand(stay, threeNights(),
                                                    {payoutLine(breakdown(platformId, 1400))}))
                      .failure(),
                  IncomeFailureKind::conflict, "income_estimate_retry_changed");
    // Same request id in another group.
    auto otherGroup = stay;
    otherGroup.groupId = newId();
    expectFailure(income().commitStayBundle(stayCommand(otherGroup, threeNights())).failure(),
                  IncomeFailureKind::conflict, "manual_request_identity_conflict");
    EXPECT_EQ(count("stays"), 1);
    EXPECT_EQ(count("audit_events WHERE action_kind = 'stayBundleCommitted'"), 1);
}

TEST_F(StayBundleTest, ListingMustBeActiveInTheStayCurrency) {
    auto stay = stayDraft();
    stay.currency = QStringLiteral("EUR");
    expectFailure(income().commitStayBundle(stayCommand(stay, threeNights())).failure(),
                  IncomeFailureKind::notFound, "stay_property_not_found");
    archive("properties", property);
    expectFailure(income().commitStayBundle(stayCommand(stayDraft(), threeNights())).failure(),
                  IncomeFailureKind::notFound, "stay_property_not_found");
}

TEST_F(StayBundleTest, BreakdownOfAnArchivedPlatformRollsTheWholeCommitBack) {
    const domain::DomainId archived = platform(true);
    const auto result = income().commitStayBundle(
        stayCommand(stayDraft(), threeNights(), {IncomeDraft{}, payoutLine(breakdown(archived))}));
    expectFailure(result.failure(), IncomeFailureKind::persistence, "db_internal_failure");
    ASSERT_TRUE(result.failure().cause().has_value());
    EXPECT_EQ(count("stays"), 0);
    EXPECT_EQ(count("stay_nightly_values"), 0);
    EXPECT_EQ(count("income_transactions"), 0);
    EXPECT_TRUE(incomeAudit().isEmpty());
}

TEST_F(StayBundleTest, BreakdownRemembersItsRateWhenAsked) {
    const domain::DomainId platformId = platform();
    auto line = payoutLine(breakdown(platformId));
    line.rememberFeeRate = true;
    committed(stayCommand(stayDraft(), threeNights(), {line}));
    EXPECT_EQ(query("SELECT platform_id, booked_from, rate_percent FROM income_fee_preferences"),
              QStringList{platformId.text() + QStringLiteral("|2025-05-20|15")});
}

TEST_F(StayBundleTest, BusyDatabaseIsARetryableRefusal) {
    // Another connection of the same file holds the write lock.
    sqlite::Connection other = sqlite::Connection::open(file).value();
    ok(other.exec("BEGIN IMMEDIATE"));
    ok(db().setBusyTimeout(std::chrono::milliseconds(0)));
    const auto result = income().commitStayBundle(stayCommand(stayDraft(), threeNights()));
    expectFailure(result.failure(), IncomeFailureKind::persistence, "db_temporarily_busy", true);
    ASSERT_TRUE(result.failure().cause().has_value());
    EXPECT_EQ(result.failure().cause()->kind(), domain::PersistenceFailureKind::databaseBusy);
    ok(other.exec("ROLLBACK"));
    EXPECT_EQ(count("stays"), 0);
}

TEST_F(StayBundleTest, InsideTheUnitOfWorkTheCommitJoinsItsTransaction) {
    const auto command = stayCommand(stayDraft(), threeNights());
    const auto inRun = gateway->run([&] {
        if (!income().commitStayBundle(command).isSuccess()) {
            throw std::runtime_error("refused");
        }
        // The caller's own failure after the commit undoes it too.
        throw std::runtime_error("caller failed");
    });
    EXPECT_TRUE(inRun.isRejected());
    EXPECT_EQ(count("stays"), 0);
    EXPECT_EQ(count("audit_events WHERE action_kind = 'stayBundleCommitted'"), 0);

    const auto kept = gateway->run([&] { return income().commitStayBundle(command).isSuccess(); });
    ASSERT_TRUE(kept.isSuccess());
    EXPECT_TRUE(kept.value());
    EXPECT_EQ(count("stays"), 1);
}

}  // namespace
}  // namespace corvel::data
