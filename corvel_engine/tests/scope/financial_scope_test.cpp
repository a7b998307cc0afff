#include "corvel_engine/scope/resolved_financial_scope.h"

#include <gtest/gtest.h>

namespace corvel::engine {
namespace {

using K = FinancialScopeKind;

RequestedFinancialScope requested(K kind, const QList<QString>& targets = {}) {
    return RequestedFinancialScope::create(kind, targets).value();
}

TEST(RequestedFinancialScopeTest, TargetsAreCanonicalAndCountedByKind) {
    struct Case {
        K kind;
        QList<QString> targets;
        std::optional<QList<QString>> expected;  // nothing: refused
    };
    const Case cases[] = {
        {K::portfolio, {}, QList<QString>{}},
        {K::portfolio, {"p1"}, std::nullopt},
        {K::property, {"p1", "p1"}, QList<QString>{"p1"}},
        {K::property, {"p1", "p2"}, std::nullopt},
        {K::property, {}, std::nullopt},
        {K::propertyGroup, {"g1"}, QList<QString>{"g1"}},
        {K::propertyGroup, {"g1", "g2"}, std::nullopt},
        {K::selectedProperties, {"b", "a", "b"}, QList<QString>{"a", "b"}},
        {K::selectedProperties, {}, std::nullopt},
        {K::selectedGroups, {}, std::nullopt},
        {K::selectedGroups, {"g2", "g1"}, QList<QString>{"g1", "g2"}},
        {K::selectedProperties, {"a", "not stable"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((base::enumText(c.kind) + ": " + c.targets.join(',')).toStdString());
        const FinanceContractResult<RequestedFinancialScope> scope =
            RequestedFinancialScope::create(c.kind, c.targets);
        if (c.expected) {
            ASSERT_TRUE(scope.has_value());
            EXPECT_EQ(scope->targetIds(), *c.expected);
        } else {
            ASSERT_FALSE(scope.has_value());
            EXPECT_EQ(scope.error(),
                      FinanceContractFailure(FinanceContractFailureCode::invalidScope,
                                             "requested_financial_scope_create"));
        }
    }
}

TEST(ResolvedFinancialScopeTest, ListsMustAgreeWithTheRequestedKind) {
    struct Case {
        const char* name;
        RequestedFinancialScope requested;
        QList<QString> properties;
        QList<QString> groups;
        QList<QString> overlaps;
        bool nonAdditive;
        bool accepted;
    };
    const Case cases[] = {
        {"portfolio, no listings", requested(K::portfolio), {}, {}, {}, false, true},
        {"portfolio, any listings", requested(K::portfolio), {"p2", "p1"}, {}, {}, false, true},
        {"portfolio with a group", requested(K::portfolio), {"p1"}, {"g1"}, {}, false, false},
        {"group", requested(K::propertyGroup, {"g1"}), {"p1", "p2"}, {"g1"}, {}, false, true},
        {"group, other group",
         requested(K::propertyGroup, {"g1"}),
         {"p1"},
         {"g2"},
         {},
         false,
         false},
        {"group, no group ids", requested(K::propertyGroup, {"g1"}), {"p1"}, {}, {}, false, false},
        {"property", requested(K::property, {"p1"}), {"p1"}, {}, {}, false, true},
        {"property covering more",
         requested(K::property, {"p1"}),
         {"p1", "p2"},
         {},
         {},
         false,
         false},
        {"property with a group", requested(K::property, {"p1"}), {"p1"}, {"g1"}, {}, false, false},
        {"selected, repeated ids",
         requested(K::selectedProperties, {"p1", "p2"}),
         {"p2", "p1", "p2"},
         {},
         {},
         false,
         true},
        {"selected, one missing",
         requested(K::selectedProperties, {"p1", "p2"}),
         {"p1"},
         {},
         {},
         false,
         false},
        {"groups, non-additive",
         requested(K::selectedGroups, {"g1", "g2"}),
         {"p1", "p2"},
         {"g2", "g1"},
         {"p2"},
         true,
         true},
        {"groups, additive without overlap",
         requested(K::selectedGroups, {"g1", "g2"}),
         {"p1", "p2"},
         {"g1", "g2"},
         {},
         false,
         false},
        {"groups, one group missing",
         requested(K::selectedGroups, {"g1", "g2"}),
         {"p1"},
         {"g1"},
         {},
         true,
         false},
        {"overlap outside the listings", requested(K::portfolio), {"p1"}, {}, {"p9"}, true, false},
        {"overlap but additive", requested(K::portfolio), {"p1", "p2"}, {}, {"p1"}, false, false},
        {"overlap while non-additive",
         requested(K::portfolio),
         {"p1", "p2"},
         {},
         {"p1"},
         true,
         true},
        {"malformed listing id", requested(K::portfolio), {"p 1"}, {}, {}, false, false},
        {"malformed group id",
         requested(K::propertyGroup, {"g1"}),
         {"p1"},
         {"g1", "-g"},
         {},
         false,
         false},
        {"malformed overlap id", requested(K::portfolio), {"p1"}, {}, {"_p1"}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FinanceContractResult<ResolvedFinancialScope> scope = ResolvedFinancialScope::create(
            ArchiveRule::excludeArchived, c.nonAdditive, "portfolio-1", c.properties, c.requested,
            c.groups, c.overlaps);
        EXPECT_EQ(scope.has_value(), c.accepted);
        if (!scope) {
            EXPECT_EQ(scope.error(),
                      FinanceContractFailure(FinanceContractFailureCode::invalidScope,
                                             "resolved_financial_scope_create"));
        }
    }
    EXPECT_FALSE(ResolvedFinancialScope::create(ArchiveRule::includeArchived, false, "", {},
                                                requested(K::portfolio)));
    EXPECT_FALSE(ResolvedFinancialScope::create(ArchiveRule::includeArchived, false,
                                                QString(129, QLatin1Char('p')), {},
                                                requested(K::portfolio)));
}

TEST(ResolvedFinancialScopeTest, JsonNestsTheRequestedScopeAndWritesCanonicalLists) {
    const ResolvedFinancialScope scope =
        ResolvedFinancialScope::create(
            ArchiveRule::includeArchived, true, "portfolio-1", {"p3", "p1", "p2", "p1"},
            requested(K::selectedGroups, {"g2", "g1"}), {"g1", "g2"}, {"p2"})
            .value();
    EXPECT_EQ(base::writeCompactJson(base::JsonValue(scope.toJson())),
              QByteArray(R"({"portfolio_id":"portfolio-1",)"
                         R"("requested":{"kind":"selected_groups","target_ids":["g1","g2"]},)"
                         R"("property_ids":["p1","p2","p3"],"group_ids":["g1","g2"],)"
                         R"("overlap_property_ids":["p2"],"archive_rule":"include_archived",)"
                         R"("non_additive":true})"));
}

}  // namespace
}  // namespace corvel::engine
