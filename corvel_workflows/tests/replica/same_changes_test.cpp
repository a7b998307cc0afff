#include "corvel_workflows/replica/same_changes.h"

#include "corvel_sync_protocol/tests/ops/operation_fixture.h"

#include <gtest/gtest.h>

namespace corvel::workflows {
namespace {

using namespace Qt::StringLiterals;
using sync::CanonicalList;
using sync::CanonicalMap;
using sync::testing::changeWithValue;

CanonicalMap nested(const QString& id, const QString& city) {
    return changeWithValue(u"properties"_s, id, u"address"_s, u"set"_s,
                           CanonicalMap{{u"address"_s, CanonicalMap{{u"city"_s, city}}}});
}

TEST(SameChangesTest, ComparesTheListsAsSetsOfUnits) {
    const CanonicalMap a = nested(u"p1"_s, u"Ghent"_s);
    const CanonicalMap b = sync::testing::change(u"properties"_s, u"p2"_s);
    const CanonicalMap removal =
        sync::testing::change(u"properties"_s, u"p3"_s, u"record"_s, u"delete"_s);
    struct Case {
        const char* name;
        CanonicalList expected;
        CanonicalList actual;
        QString code;  // empty: the lists hold the same changes
    };
    const QList<Case> cases{
        {"two empty lists", {}, {}, {}},
        {"the same changes in another order", {a, b, removal}, {removal, a, b}, {}},
        {"a nested field changed",
         {a, b},
         {b, nested(u"p1"_s, u"Bruges"_s)},
         u"replica_replay_noncanonical_transition"_s},
        {"a unit missing", {a, b}, {a}, u"replica_replay_noncanonical_transition"_s},
        {"another unit of the same row",
         {a},
         {sync::testing::change(u"properties"_s, u"p1"_s)},
         u"replica_replay_noncanonical_transition"_s},
        {"a unit repeated in the expected list",
         {a, a},
         {a, a},
         u"replica_replay_duplicate_unit"_s},
        {"a unit repeated with other content",
         {b},
         {a, nested(u"p1"_s, u"Bruges"_s)},
         u"replica_replay_duplicate_unit"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto same = sameChanges(c.expected, c.actual);
        EXPECT_EQ(same ? QString() : same.error().code, c.code);
    }
}

}  // namespace
}  // namespace corvel::workflows
