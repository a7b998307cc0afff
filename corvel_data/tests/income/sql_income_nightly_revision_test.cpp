#include "corvel_data/income/sql_income_repository.h"

#include "corvel_data/tests/income/income_repository_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace corvel::data {
namespace {

using domain::DomainId;
using domain::IncomeFailureKind;
using domain::NightlyBreakdownState;
using domain::NightlyValueInput;
using testing::expectFailure;
using testing::nightlyValue;

class NightlyRevisionTest : public testing::IncomeRepositoryTest {
protected:
    // A complete three-night stay of 300.00 under version "v1", at revision 1.
    void SetUp() override {
        IncomeRepositoryTest::SetUp();
        stayId = committed(stayCommand(stayDraft(), threeNights())).stay.id;
    }

    domain::UpdateStayNightlyCommand revision(
        std::int64_t expected, QList<NightlyValueInput> values, std::optional<QString> version,
        NightlyBreakdownState state = NightlyBreakdownState::complete) const {
        return domain::UpdateStayNightlyCommand{
            .portfolioId = portfolio,
            .stayId = stayId,
            .expectedAuthorityRevision = expected,
            .nightlyValues = std::move(values),
            .nightlyBreakdownState = state,
            .activeNightlyVersion = std::move(version),
            .auditCorrelationId = testing::scopeId(correlationText),
            .occurredAt = testing::scopeInstant("2025-07-01T08:00:00.000Z"),
        };
    }

    static QList<NightlyValueInput> shifted(const char* version) {
        return {nightlyValue("2025-06-03", 12000, version),
                nightlyValue("2025-06-01", 8000, version),
                nightlyValue("2025-06-02", 10000, version)};
    }

    domain::StayBundleRecord revised(const domain::UpdateStayNightlyCommand& command) {
        const auto result = income().updateStayNightly(command);
        if (!result.isSuccess()) {
            throw std::runtime_error("revision: " + result.failure().code().toStdString());
        }
        return result.value();
    }

    DomainId stayId = testing::scopeId(correlationText);
};

TEST_F(NightlyRevisionTest, RevisionsAddVersionsAndRepeatsChangeNothing) {
    // The stored version again, even at an outdated revision, is answered as it stands.
    const auto unchanged = revised(revision(7, threeNights(), QStringLiteral("v1")));
    EXPECT_EQ(unchanged.stay.authorityRevision, 1);
    EXPECT_EQ(incomeAudit().size(), 1);

    const auto second = revised(revision(1, shifted("v2"), QStringLiteral("v2")));
    EXPECT_EQ(second.stay.authorityRevision, 2);
    EXPECT_EQ(second.stay.activeNightlyVersion, QStringLiteral("v2"));
    EXPECT_EQ(second.stay.updatedAt, testing::scopeInstant("2025-07-01T08:00:00.000Z"));
    EXPECT_EQ(second.nightlyValues.size(), 6);
    EXPECT_EQ(incomeAudit().last(),
              QStringLiteral("application|stayBundleCommitted|stay|{\"operation\":"
                             "\"stay_nightly_revision\",\"record_count\":\"4\"}"));

    EXPECT_EQ(revised(revision(1, shifted("v2"), QStringLiteral("v2"))), second);
    EXPECT_EQ(incomeAudit().size(), 2);

    // Other values under the active version: stale at the old revision, a reused version text
    // at the current one.
    expectFailure(income().updateStayNightly(revision(1, threeNights(), "v2")).failure(),
                  IncomeFailureKind::conflict, "nightly_revision_stale");
    const QList<NightlyValueInput> flat{nightlyValue("2025-06-01", 10000, "v2"),
                                        nightlyValue("2025-06-02", 10000, "v2"),
                                        nightlyValue("2025-06-03", 10000, "v2")};
    expectFailure(income().updateStayNightly(revision(2, flat, "v2")).failure(),
                  IncomeFailureKind::conflict, "nightly_version_identity_conflict");

    const auto incomplete =
        revised(revision(2, {}, std::nullopt, NightlyBreakdownState::incomplete));
    EXPECT_EQ(incomplete.stay.nightlyBreakdownState, NightlyBreakdownState::incomplete);
    EXPECT_FALSE(incomplete.stay.activeNightlyVersion);
    EXPECT_EQ(incomplete.stay.authorityRevision, 3);
    EXPECT_EQ(incomplete.nightlyValues.size(), 6);

    // Once used, a version text is never reused, not even the first one.
    expectFailure(income().updateStayNightly(revision(3, threeNights(), "v1")).failure(),
                  IncomeFailureKind::conflict, "nightly_version_identity_conflict");
    EXPECT_EQ(revised(revision(3, shifted("v3"), QStringLiteral("v3"))).stay.authorityRevision, 4);
    EXPECT_EQ(count("stay_nightly_values"), 9);
}

TEST_F(NightlyRevisionTest, RefusedRevisionsWriteNothing) {
    struct Case {
        const char* name;
        std::function<domain::UpdateStayNightlyCommand()> command;
        IncomeFailureKind kind;
        const char* code;
    };
    const QList<Case> cases{
        {"revision zero", [&] { return revision(0, shifted("v2"), "v2"); },
         IncomeFailureKind::invalidInput, "nightly_revision_input_invalid"},
        {"incomplete with a version",
         [&] { return revision(1, {}, "v2", NightlyBreakdownState::incomplete); },
         IncomeFailureKind::invalidInput, "nightly_revision_input_invalid"},
        {"complete without version", [&] { return revision(1, shifted("v2"), std::nullopt); },
         IncomeFailureKind::invalidInput, "nightly_revision_provenance_invalid"},
        {"value of another version", [&] { return revision(1, shifted("v3"), "v2"); },
         IncomeFailureKind::invalidInput, "nightly_revision_provenance_invalid"},
        {"version too long",
         [&] {
             const QByteArray longVersion(81, 'v');
             return revision(1, shifted(longVersion.constData()), QString::fromLatin1(longVersion));
         },
         IncomeFailureKind::invalidInput, "nightly_revision_provenance_invalid"},
        {"nights one and three, one doubled",
         [&] {
             return revision(
                 1,
                 {nightlyValue("2025-06-01", 10000, "v2"), nightlyValue("2025-06-01", 10000, "v2"),
                  nightlyValue("2025-06-03", 10000, "v2")},
                 "v2");
         },
         IncomeFailureKind::nightlyCoverage, "nightly_revision_coverage_or_sum_invalid"},
        {"sum off by one",
         [&] {
             return revision(
                 1,
                 {nightlyValue("2025-06-01", 10000, "v2"), nightlyValue("2025-06-02", 10000, "v2"),
                  nightlyValue("2025-06-03", 9999, "v2")},
                 "v2");
         },
         IncomeFailureKind::nightlyCoverage, "nightly_revision_coverage_or_sum_invalid"},
        {"unknown stay",
         [&] {
             auto command = revision(1, shifted("v2"), "v2");
             return domain::UpdateStayNightlyCommand{portfolio,
                                                     newId(),
                                                     1,
                                                     command.nightlyValues,
                                                     command.nightlyBreakdownState,
                                                     command.activeNightlyVersion,
                                                     command.auditCorrelationId,
                                                     command.occurredAt};
         },
         IncomeFailureKind::notFound, "nightly_revision_stay_not_found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = income().updateStayNightly(c.command());
        ASSERT_TRUE(result.isRejected());
        expectFailure(result.failure(), c.kind, c.code);
    }
    EXPECT_EQ(count("stay_nightly_values"), 3);
    EXPECT_EQ(incomeAudit().size(), 1);

    ok(db().run("UPDATE stays SET archived_at = updated_at WHERE id = ?", stayId.text()));
    expectFailure(income().updateStayNightly(revision(1, shifted("v2"), "v2")).failure(),
                  IncomeFailureKind::archived, "nightly_revision_stay_archived");
}

}  // namespace
}  // namespace corvel::data
