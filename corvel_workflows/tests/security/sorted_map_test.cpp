#include "corvel_workflows/security/sorted_map.h"

#include <gtest/gtest.h>

namespace corvel::workflows {
namespace {

TEST(SortedMap, OrdersKeysByUtf16CodeUnitsAndKeepsEveryEntry) {
    // U+FF01 sorts after the surrogate pair of U+1F600 in code units, before it in code points.
    const QString fullwidth = QString(QChar(0xFF01));
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    const QHash<QString, QString> versions{
        {"schema", "61"}, {"Zeta", "2"}, {fullwidth, "x"}, {emoji, "y"}, {"alpha", "1"}};

    const QMap<QString, QString> sorted = sortedMap(versions);
    const QStringList expected{"Zeta", "alpha", "schema", emoji, fullwidth};
    EXPECT_EQ(sorted.keys(), expected);
    for (auto it = versions.cbegin(); it != versions.cend(); ++it) {
        EXPECT_EQ(sorted.value(it.key()), it.value());
    }
    EXPECT_TRUE(sortedMap({}).isEmpty());
}

}  // namespace
}  // namespace corvel::workflows
