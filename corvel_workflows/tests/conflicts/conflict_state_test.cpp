#include "corvel_workflows/conflicts/conflict_state.h"

#include <gtest/gtest.h>

namespace corvel::workflows {
namespace {

using namespace Qt::StringLiterals;

TEST(ConflictStateTest, WithLeavesTheOriginalAndWalksInKeyOrder) {
    const auto one = std::make_shared<const int>(1);
    const auto two = std::make_shared<const int>(2);
    const auto three = std::make_shared<const int>(3);
    const ConflictState<int> base =
        ConflictState<int>::fromValues({{u"b"_s, one}, {u"d"_s, two}, {u"e"_s, nullptr}});

    struct Case {
        const char* name;
        QString entity;
        std::shared_ptr<const int> value;
        QList<QString> keys;
    };
    const QList<Case> cases{
        {"a new entity", u"a"_s, three, {u"a"_s, u"b"_s, u"d"_s, u"e"_s}},
        {"a replaced entity", u"d"_s, three, {u"b"_s, u"d"_s, u"e"_s}},
        {"a null value", u"b"_s, nullptr, {u"b"_s, u"d"_s, u"e"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ConflictState<int> changed = base.with(c.entity, c.value);
        EXPECT_EQ(changed.value(c.entity), c.value);
        EXPECT_TRUE(changed.contains(c.entity));
        EXPECT_EQ(changed.keys(), c.keys);
        EXPECT_EQ(changed.size(), c.keys.size());
        EXPECT_FALSE(changed.isSameObject(base));
        // A second change keeps both.
        const ConflictState<int> twice = changed.with(u"z"_s, one);
        EXPECT_EQ(twice.value(c.entity), c.value);
        EXPECT_EQ(twice.value(u"z"_s), one);
        EXPECT_EQ(base.value(u"d"_s), two);
        EXPECT_EQ(base.size(), 3);
        EXPECT_EQ(base.keys(), (QList<QString>{u"b"_s, u"d"_s, u"e"_s}));
    }
}

// Many states each one change away from the one before: every version keeps its own values and
// walks its keys in ascending order, whatever order they were set in.
TEST(ConflictStateTest, SharedVersionsKeepTheirOwnValues) {
    QList<ConflictState<int>> versions{ConflictState<int>()};
    QMap<QString, int> expected;
    QList<QMap<QString, int>> expectedOf{expected};
    for (int step = 0; step < 500; ++step) {
        // A scattered order of keys with repeats, so that the tree rebalances both ways.
        const int slot = (step * 37) % 211;
        const QString entity = u"e%1"_s.arg(slot, 3, 10, QChar(u'0'));
        versions.append(versions.back().with(entity, std::make_shared<const int>(step)));
        expected.insert(entity, step);
        expectedOf.append(expected);
    }
    for (qsizetype v = 0; v < versions.size(); v += 50) {
        SCOPED_TRACE(v);
        QMap<QString, int> walked;
        QList<QString> order;
        versions[v].forEach([&](const QString& entity, const std::shared_ptr<const int>& value) {
            walked.insert(entity, *value);
            order.append(entity);
        });
        EXPECT_EQ(walked, expectedOf[v]);
        EXPECT_EQ(order, expectedOf[v].keys());
        EXPECT_EQ(versions[v].size(), expectedOf[v].size());
    }
}

}  // namespace
}  // namespace corvel::workflows
