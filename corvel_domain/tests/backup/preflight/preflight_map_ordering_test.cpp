#include "corvel_domain/backup/preflight/preflight_map_ordering.h"

#include "corvel_domain/backup/preflight/backup_validation.h"

#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

namespace corvel::domain {
namespace {

TEST(PreflightMapOrderingTest, EncodesKeysInCodeUnitOrderWhateverTheFillOrder) {
    const PreflightMapEntries<qint64> counts{{"b", 2}, {"a", 1}, {"c", 3}};
    EXPECT_EQ(base::writeCompactJson(preflightMapToJson(counts)),
              QByteArray(R"({"a":1,"b":2,"c":3})"));

    const PreflightMapEntries<QString> texts{{"entity.stay", "x"}, {"entity.income", "y"}};
    const auto ordered = orderPreflightMap(texts);
    ASSERT_EQ(ordered.size(), 2);
    EXPECT_EQ(ordered[0].first, QStringLiteral("entity.income"));
    EXPECT_EQ(ordered[1].first, QStringLiteral("entity.stay"));
}

TEST(PreflightMapOrderingTest, UsesUtf16CodeUnitsNotCodePointsAndKeepsTheLastValue) {
    // U+1F600 is stored as the surrogate pair D83D DE00, which sorts before U+E000.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString privateUse(QChar(0xE000));
    const PreflightMapEntries<qint64> counts{
        {privateUse, 1}, {emoji, 2}, {"Z", 3}, {"a", 4}, {"Z", 5}};
    const auto ordered = orderPreflightMap(counts);
    ASSERT_EQ(ordered.size(), 4);
    EXPECT_EQ(ordered[0], std::pair(QStringLiteral("Z"), qint64{5}));
    EXPECT_EQ(ordered[1].first, QStringLiteral("a"));
    EXPECT_EQ(ordered[2].first, emoji);
    EXPECT_EQ(ordered[3].first, privateUse);
}

TEST(BackupValidationTest, NamesReadBack) {
    EXPECT_EQ(backupValidationDomainName(BackupValidationDomain::comparisonsTagsAndTargets),
              QStringLiteral("comparisonsTagsAndTargets"));
    EXPECT_EQ(backupValidationDomainFromName(u"reportHistoryAndConfiguration"),
              BackupValidationDomain::reportHistoryAndConfiguration);
    EXPECT_EQ(backupValidationDomainFromName(u"ForeignKeys"), std::nullopt);
    EXPECT_EQ(
        backupValidationStatusFromName(backupValidationStatusName(BackupValidationStatus::failed)),
        BackupValidationStatus::failed);
}

}  // namespace
}  // namespace corvel::domain
