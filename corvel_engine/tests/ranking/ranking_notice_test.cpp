#include "corvel_engine/ranking/ranking_notice.h"

#include <gtest/gtest.h>

using namespace corvel::engine;

namespace {

struct AffectedIdsCase {
    const char* name;
    QList<QString> given;
    QList<QString> kept;
};

TEST(RankingNoticeTest, AffectedIdsAreDistinctAndInCodeUnitOrder) {
    const std::vector<AffectedIdsCase> cases = {
        {"none", {}, {}},
        {"already in order", {"a", "b", "c"}, {"a", "b", "c"}},
        {"out of order", {"c", "a", "b"}, {"a", "b", "c"}},
        {"repeat in order", {"a", "b", "b", "c"}, {"a", "b", "c"}},
        {"repeat out of order", {"b", "a", "b"}, {"a", "b"}},
        // Upper case sorts before lower case by code unit.
        {"code unit order", {"b", "B", "a"}, {"B", "a", "b"}},
    };
    for (const AffectedIdsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<QString> given = c.given;
        const RankingNotice notice(RankingNoticeCode::resultMissing, given);
        EXPECT_EQ(notice.affectedIds(), c.kept);
        EXPECT_EQ(given, c.given);  // the caller's list is untouched
    }
}

}  // namespace
