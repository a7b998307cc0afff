#include "corvel_workflows/conflicts/conflict_state.h"

#include <gtest/gtest.h>

namespace corvel::workflows {
namespace {

using namespace Qt::StringLiterals;

TEST(ConflictStateTest, OverridingLeavesTheOriginalAndWalksLikeWith) {
    const auto one = std::make_shared<const int>(1);
    const auto two = std::make_shared<const int>(2);
    const auto three = std::make_shared<const int>(3);
    const ConflictState<int> base =
        ConflictState<int>::fromValues({{u"b"_s, one}, {u"d"_s, two}, {u"e"_s, nullptr}});

    struct Case {
        const char* name;
        QString entity;
        std::shared_ptr<const int> value;
    };
    const QList<Case> cases{
        {"a new entity", u"a"_s, three},
        {"a replaced entity", u"d"_s, three},
        {"a null value", u"b"_s, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ConflictState<int> overridden(base.erased().overriding(c.entity, c.value));
        const ConflictState<int> copied = base.with(c.entity, c.value);
        EXPECT_EQ(overridden.value(c.entity), c.value);
        EXPECT_TRUE(overridden.contains(c.entity));
        EXPECT_EQ(overridden.keys(), copied.keys());
        EXPECT_EQ(overridden.size(), copied.size());
        EXPECT_EQ(overridden.erased().entries(), copied.erased().entries());
        EXPECT_FALSE(overridden.isSameObject(base));
        // A second override of an overridden state keeps both.
        const ConflictState<int> twice(overridden.erased().overriding(u"z"_s, one));
        EXPECT_EQ(twice.value(c.entity), c.value);
        EXPECT_EQ(twice.value(u"z"_s), one);
        EXPECT_EQ(base.value(u"d"_s), two);
        EXPECT_EQ(base.size(), 3);
    }
}

}  // namespace
}  // namespace corvel::workflows
