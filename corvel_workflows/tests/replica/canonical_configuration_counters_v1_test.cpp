#include "corvel_workflows/replica/canonical_configuration_counters_v1.h"

#include "corvel_workflows/tests/replica/configuration_rows.h"

#include "corvel_sync_protocol/tests/ops/operation_fixture.h"

#include <gtest/gtest.h>

namespace corvel::workflows {
namespace {

using namespace Qt::StringLiterals;
using sync::CanonicalList;
using sync::CanonicalMap;
using sync::CanonicalValue;
using namespace testing;

constexpr char countersOtherPlatform[] = "01890a5d-ac96-774b-9cce-b302099a8706";
constexpr char countersOtherPortfolio[] = "01890a5d-ac96-774b-9cce-b302099a8707";

CanonicalMap countersPlatformWith(const char* version, const char* field, CanonicalValue value,
                                  const char* id = configurationPlatformId) {
    CanonicalMap change = platformRow({}, id);
    CanonicalMap content = *change.find(u"value"_s)->toObject();
    content.insert(u"version"_s, QString::fromLatin1(version));
    if (field != nullptr) {
        content.insert(QString::fromLatin1(field), std::move(value));
    }
    change.insert(u"value"_s, std::move(content));
    return change;
}

CanonicalMap countersPlatform(const char* version) {
    return countersPlatformWith(version, nullptr, {});
}

CanonicalMap countersRenamed(const char* version) {
    return countersPlatformWith(version, "display_label", u"Pier"_s);
}

CanonicalMap countersSecond(const char* version) {
    return countersPlatformWith(version, nullptr, {}, countersOtherPlatform);
}

ConfigurationCounterRowsV1 countersRows(const QList<CanonicalMap>& changes,
                                        const char* portfolio = configurationPortfolio) {
    ConfigurationCounterRowsV1 rows{
        *domain::DomainId::tryParse(QString::fromLatin1(portfolio)), {}, {}};
    for (const CanonicalMap& change : changes) {
        auto value = ConfigurationValueV1::decode(change);
        EXPECT_TRUE(value.has_value()) << configurationOutcome(value).toStdString();
        rows.values.append(*value);
    }
    return rows;
}

struct CountersCase {
    const char* name;
    QList<CanonicalMap> first;
    QList<CanonicalMap> second;
    CanonicalList resolved;
    // Expected changes, or a failure code.
    CanonicalList changes;
    QString code;
};

void expectCounters(const CountersCase& c, const DomainResult<CanonicalList>& result) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(configurationOutcome(result), c.code);
    if (result && c.code.isEmpty()) {
        EXPECT_EQ(*result, c.changes);
    }
}

TEST(CanonicalConfigurationCountersV1Test, NormalizeAcceptsRowsThatDifferOnlyInTheirCounters) {
    const QList<CountersCase> cases{
        {"rows behind the journal",
         {countersPlatform("3")},
         {},
         {countersPlatform("7")},
         {countersPlatform("7")},
         {}},
        {"one more journaled value",
         {countersPlatform("3")},
         {},
         {countersPlatform("7"), countersSecond("1")},
         {},
         u"configuration_native_content_not_journaled"_s},
        {"a row with other content",
         {countersRenamed("3")},
         {},
         {countersPlatform("7")},
         {},
         u"configuration_native_content_not_journaled"_s},
        {"a row the journal lacks",
         {countersSecond("1")},
         {},
         {countersPlatform("7")},
         {},
         u"configuration_native_content_not_journaled"_s},
        {"a journaled row of an uncounted table",
         {},
         {},
         {useProfileRow()},
         {},
         u"configuration_counter_invalid_identity"_s},
        {"a journaled row twice",
         {countersPlatform("3")},
         {},
         {countersPlatform("7"), countersPlatform("7")},
         {},
         u"configuration_counter_invalid_identity"_s},
        {"a journaled row of another portfolio",
         {},
         {},
         {countersPlatformWith("7", "portfolio_id", QString::fromLatin1(countersOtherPortfolio))},
         {},
         u"configuration_counter_invalid_identity"_s},
    };
    const CanonicalConfigurationCountersV1 counters;
    for (const CountersCase& c : cases) {
        expectCounters(c, counters.normalize(countersRows(c.first), c.resolved));
    }
}

TEST(CanonicalConfigurationCountersV1Test, ALocalSaveAdvancesTheJournaledCounterByTheRowsRise) {
    const CanonicalMap journaled = countersPlatform("7");
    const QList<CountersCase> cases{
        {"a rename from 3 to 4 against 7",
         {countersPlatform("3")},
         {countersRenamed("4")},
         {journaled},
         {countersRenamed("8")},
         {}},
        {"only a rise from 2 to 3 against 5",
         {countersPlatform("2")},
         {countersPlatform("3")},
         {countersPlatform("5")},
         {countersPlatform("6")},
         {}},
        {"nothing changed", {countersPlatform("3")}, {countersPlatform("3")}, {journaled}, {}, {}},
        {"a new row keeps its own counter",
         {countersPlatform("3")},
         {countersPlatform("3"), countersSecond("1")},
         {journaled},
         {countersSecond("1")},
         {}},
        {"a label changed without a rise",
         {countersPlatform("3")},
         {countersRenamed("3")},
         {journaled},
         {},
         u"configuration_counter_invalid_native_transition"_s},
        {"a counter that fell",
         {countersPlatform("3")},
         {countersPlatform("2")},
         {journaled},
         {},
         u"configuration_counter_invalid_native_transition"_s},
        {"another identity",
         {countersPlatform("3")},
         {countersPlatformWith("4", "created_at", u"2024-01-03T00:00:00.000Z"_s)},
         {journaled},
         {},
         u"configuration_counter_invalid_native_transition"_s},
        {"a listing platform removed",
         {countersPlatform("3")},
         {},
         {journaled},
         {},
         u"configuration_counter_invalid_native_transition"_s},
        {"rows the journal does not hold",
         {countersRenamed("3")},
         {countersRenamed("4")},
         {journaled},
         {},
         u"configuration_native_content_not_journaled"_s},
    };
    const CanonicalConfigurationCountersV1 counters;
    for (const CountersCase& c : cases) {
        expectCounters(
            c, counters.changesAfter(countersRows(c.first), countersRows(c.second), c.resolved));
    }
    const CountersCase movedPortfolio{"another portfolio after the save",
                                      {},
                                      {},
                                      {},
                                      {},
                                      u"configuration_counter_invalid_native_transition"_s};
    expectCounters(
        movedPortfolio,
        counters.changesAfter(countersRows({}), countersRows({}, countersOtherPortfolio), {}));
}

TEST(CanonicalConfigurationCountersV1Test, ProjectKeepsTheRowsCounterUnlessItsContentChanged) {
    const QList<CountersCase> cases{
        {"a journaled value equal but for its counter",
         {countersPlatform("3")},
         {countersPlatform("7")},
         {},
         {countersPlatform("3")},
         {}},
        {"a changed value far ahead",
         {countersPlatform("3")},
         {countersRenamed("9")},
         {},
         {countersRenamed("4")},
         {}},
        {"a value the database lacks", {}, {countersSecond("5")}, {}, {countersSecond("5")}, {}},
        {"a listing platform the journal lost",
         {countersPlatform("3")},
         {},
         {},
         {},
         u"configuration_counter_history_missing"_s},
        {"a listing platform of another identity",
         {countersPlatform("3")},
         {countersPlatformWith("4", "created_at", u"2024-01-03T00:00:00.000Z"_s)},
         {},
         {},
         u"configuration_counter_identity_changed"_s},
    };
    const CanonicalConfigurationCountersV1 counters;
    for (const CountersCase& c : cases) {
        expectCounters(c, counters.project(countersRows(c.first), countersRows(c.second)));
    }
    const CountersCase otherPortfolio{
        "another portfolio", {}, {}, {}, {}, u"configuration_counter_wrong_portfolio"_s};
    expectCounters(otherPortfolio,
                   counters.project(countersRows({}), countersRows({}, countersOtherPortfolio)));
}

TEST(CanonicalConfigurationCountersV1Test, ResolveKeepsOnlyTheCountedTables) {
    sync::testing::OperationRecipe recipe;
    recipe.changes = {testing::platformRow(), testing::useProfileRow()};
    const auto resolved = CanonicalConfigurationCountersV1().resolve(
        *domain::DomainId::tryParse(QString::fromLatin1(testing::configurationPortfolio)),
        {recipe.build()});
    ASSERT_TRUE(resolved.has_value()) << conflictFailureCode(resolved.error()).toStdString();
    EXPECT_EQ(*sync::canonicalBytes(*resolved),
              *sync::canonicalBytes(CanonicalList{testing::platformRow()}));
}

}  // namespace
}  // namespace corvel::workflows
