#include "corvel_data/analysis_configuration/sql_analysis_configuration_repository.h"

#include "corvel_data/tests/repositories/scope_repository_fixture.h"
#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

namespace corvel::data::testing {
namespace {

using domain::AnalysisConfigurationFailureKind;
using domain::DateTagAssignmentRecord;
using domain::DateTagRecord;
using domain::DomainId;
using domain::LocalDate;
using domain::LocalMetricTargetRecord;
using domain::ManagementScopeDescriptor;

LocalDate day(const char* text) {
    return LocalDate::parse(QString::fromLatin1(text)).value();
}

template <typename Result>
void expectInvalid(const Result& result, const char* code) {
    ASSERT_TRUE(result.isRejected());
    EXPECT_EQ(result.failure().kind(), AnalysisConfigurationFailureKind::invalidInput);
    EXPECT_EQ(result.failure().code(), QString::fromLatin1(code));
}

// Targets, tags and assignments written by hand, as the replica writers would, read back
// through the gateway's repository.
class AnalysisConfigurationTest : public ScopeRepositoryTest {
protected:
    const SqlAnalysisConfigurationRepository& analysis() {
        return gateway->analysisConfiguration();
    }

    DomainId target(const char* metric, const char* scopeKind, const std::optional<DomainId>& on,
                    const char* dimension, std::optional<QString> key, const char* from,
                    std::optional<QString> to = std::nullopt, bool archived = false) {
        const DomainId id = ids.next();
        ok(db().run(
            "INSERT INTO local_metric_targets (id, portfolio_id, metric_id, scope_kind, "
            "target_id, dimension_kind, dimension_key, value_numerator, value_scale, "
            "value_kind, currency_code, notes, source_kind, effective_from, "
            "effective_to, created_at, archived_at) VALUES (?, ?, ?, ?, ?, ?, ?, 125, "
            "1000, 'decimalRate', NULL, NULL, 'user', ?, ?, ?, ?)",
            id.text(), portfolio.text(), metric, scopeKind,
            on ? std::optional(on->text()) : std::nullopt, dimension, key, from, to, createdText,
            archived ? std::optional(QString::fromLatin1(createdText)) : std::nullopt));
        return id;
    }

    DomainId tag(const char* stableId, const char* name) {
        const DomainId id = ids.next();
        ok(
            db().run("INSERT INTO date_tags (id, portfolio_id, stable_tag_id, display_name, notes, "
                     "created_at, updated_at, archived_at) VALUES (?, ?, ?, ?, NULL, ?, ?, NULL)",
                     id.text(), portfolio.text(), stableId, name, createdText, createdText));
        return id;
    }

    DomainId assign(const DomainId& tagId, const char* date) {
        const DomainId id = ids.next();
        ok(
            db().run("INSERT INTO date_tag_assignments (id, portfolio_id, date_tag_id, local_date, "
                     "scope_kind, target_id, created_at, archived_at) VALUES (?, ?, ?, ?, "
                     "'portfolio', NULL, ?, NULL)",
                     id.text(), portfolio.text(), tagId.text(), date, createdText));
        return id;
    }

    domain::DomainIdGenerator ids;
};

TEST_F(AnalysisConfigurationTest, TargetsOfExactlyOneScopeInTheirOrder) {
    const auto harbour = listing(QStringLiteral("Harbour Loft"));
    const auto coast = group(QStringLiteral("Coast"));
    const DomainId overall =
        target("occupancy_rate", "propertyGroup", coast.id, "overall", std::nullopt, "2025-01-01");
    const DomainId august = target("occupancy_rate", "propertyGroup", coast.id, "month",
                                   QStringLiteral("08"), "2025-01-01");
    const DomainId closed = target("adr_rate", "propertyGroup", coast.id, "overall", std::nullopt,
                                   "2020-01-01", QStringLiteral("2021-01-01"));
    target("adr_rate", "propertyGroup", coast.id, "overall", std::nullopt, "2021-01-01",
           std::nullopt, true);
    target("adr_rate", "property", harbour.id, "overall", std::nullopt, "2021-01-01");
    target("adr_rate", "portfolio", std::nullopt, "overall", std::nullopt, "2021-01-01");

    const auto found =
        analysis().targetsForScope(portfolio, ManagementScopeDescriptor::propertyGroup(coast.id));
    ASSERT_TRUE(found.isSuccess()) << found.failure().code().toStdString();
    QList<DomainId> order;
    for (const LocalMetricTargetRecord& record : found.value()) {
        order.append(record.fields().id);
    }
    // By metric, then dimension kind as text ("month" before "overall").
    EXPECT_EQ(order, (QList<DomainId>{closed, august, overall}));
    EXPECT_EQ(found.value().front().fields().effectivePeriod.endExclusive(),
              std::optional(day("2021-01-01")));
    EXPECT_EQ(found.value()[1].fields().dimension.key(), std::optional(QStringLiteral("08")));

    const auto byId = analysis().targetById(portfolio, closed);
    ASSERT_TRUE(byId.isSuccess());
    ASSERT_TRUE(byId.value().has_value());
    EXPECT_EQ(byId.value()->fields().scope.targetId(), std::optional(coast.id));
    const auto elsewhere = analysis().targetById(ids.next(), closed);
    ASSERT_TRUE(elsewhere.isSuccess());
    EXPECT_FALSE(elsewhere.value().has_value());

    expectInvalid(analysis().targetsForScope(
                      portfolio, ManagementScopeDescriptor::selectedProperties({harbour.id})),
                  "target_scope_query_invalid");

    // A month key the store should never have held fails the whole read.
    ok(db().exec("DROP TRIGGER local_metric_targets_validate_insert"));
    target("revpar", "propertyGroup", coast.id, "month", QStringLiteral("0a"), "2025-01-01");
    const auto broken =
        analysis().targetsForScope(portfolio, ManagementScopeDescriptor::propertyGroup(coast.id));
    ASSERT_TRUE(broken.isRejected());
    EXPECT_EQ(broken.failure().kind(), AnalysisConfigurationFailureKind::persistence);
    EXPECT_EQ(broken.failure().code(), QStringLiteral("db_internal_failure"));
}

TEST_F(AnalysisConfigurationTest, DateTagsByNameAndAssignmentsOfADayRange) {
    const DomainId festival = tag("festival", "festival");
    const DomainId fair = tag("fair", "Fair");
    const DomainId early = tag("early", "Festival");
    ok(db().run("UPDATE date_tags SET archived_at = ? WHERE id = ?", createdText, fair.text()));

    const auto tags = analysis().dateTags(portfolio);
    ASSERT_TRUE(tags.isSuccess()) << tags.failure().code().toStdString();
    QStringList names;
    for (const DateTagRecord& record : tags.value()) {
        names.append(record.fields().stableTagId);
    }
    // Lower-cased names, then stable ids; archived tags included.
    EXPECT_EQ(names, (QStringList{QStringLiteral("fair"), QStringLiteral("early"),
                                  QStringLiteral("festival")}));
    const auto byId = analysis().dateTagById(portfolio, fair);
    ASSERT_TRUE(byId.isSuccess());
    ASSERT_TRUE(byId.value().has_value());
    EXPECT_TRUE(byId.value()->fields().archivedAt.has_value());

    const DomainId first = assign(festival, "2025-08-01");
    const DomainId second = assign(early, "2025-08-01");
    assign(festival, "2025-08-02");
    const auto oneDay =
        analysis().dateTagAssignments(portfolio, day("2025-08-01"), day("2025-08-02"));
    ASSERT_TRUE(oneDay.isSuccess()) << oneDay.failure().code().toStdString();
    QList<DomainId> found;
    for (const DateTagAssignmentRecord& record : oneDay.value()) {
        found.append(record.fields().id);
    }
    QList<DomainId> expected{first, second};
    std::sort(expected.begin(), expected.end(), [&](const DomainId& a, const DomainId& b) {
        return (a == first ? festival : early) < (b == first ? festival : early);
    });
    EXPECT_EQ(found, expected);
    expectInvalid(analysis().dateTagAssignments(portfolio, day("2025-08-01"), day("2025-08-01")),
                  "date_tag_query_invalid");
}

}  // namespace
}  // namespace corvel::data::testing
