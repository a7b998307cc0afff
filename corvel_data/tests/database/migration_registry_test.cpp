#include "corvel_data/database/migration_registry.h"
#include "corvel_base/crypto/sha256.h"
#include "corvel_data/database/migration_history_verification.h"
#include "corvel_data/tables/core_workspace_tables.h"
#include "corvel_data/tests/sqlite/sqlite_test_support.h"

#include <gtest/gtest.h>

namespace corvel::data {
namespace {

TEST(MigrationRegistryTest, HoldsTheSixtyOneStoredEntriesInOrder) {
    const auto& registry = portfolioMigrationRegistry();
    ASSERT_EQ(registry.size(), 61);
    EXPECT_TRUE(validatePortfolioMigrationRegistry().has_value());
    for (const PortfolioMigrationDescriptor& entry : registry) {
        const QString padded = QStringLiteral("%1").arg(entry.version(), 4, 10, QLatin1Char('0'));
        EXPECT_EQ(entry.verificationId(), QStringLiteral("MIG-VERIFY-") + padded);
        EXPECT_TRUE(
            entry.checksumSource().startsWith(QStringLiteral("schema-v%1|").arg(entry.version())));
        EXPECT_EQ(entry.registeredInVersion(), entry.version() <= 18 ? 18 : entry.version());
        EXPECT_FALSE(entry.tables().isEmpty());
    }
    EXPECT_EQ(registry.first().migrationId(), QStringLiteral("0001-core-foundation"));
    EXPECT_EQ(registry.first().predecessorId(), std::nullopt);
    EXPECT_EQ(registry.at(39).compatibilityNote(),
              QStringLiteral("Preserve estimated payout breakdowns and property/platform fee "
                             "preferences."));
    EXPECT_EQ(repositoryContractMigrationChecksum(),
              base::Sha256::hexDigest(
                  "schema-v12|property-lifecycle-fields|group-order-version|membership-order-"
                  "version|recent-scope-preferences|property-cover-associations|income-"
                  "adjustment-links|optimistic-revisions|bounded-query-indexes"));
    EXPECT_EQ(initialMigrationChecksum(), registry.first().checksum());
    EXPECT_EQ(attachmentMetadataConstraintsMigrationChecksum(), registry.last().checksum());
}

TEST(MigrationRegistryTest, MigrationForVersionCoversOneToSixtyOne) {
    EXPECT_FALSE(migrationForVersion(0).has_value());
    EXPECT_FALSE(migrationForVersion(62).has_value());
    ASSERT_TRUE(migrationForVersion(61).has_value());
    EXPECT_EQ(migrationForVersion(61)->migrationId(),
              QStringLiteral("0061-attachment-metadata-constraints"));
}

PortfolioMigrationDescriptor withSource(const PortfolioMigrationDescriptor& entry,
                                        const QString& source) {
    return PortfolioMigrationDescriptor(entry.version(), entry.migrationId(), entry.predecessorId(),
                                        source, entry.checksum(), entry.compatibilityNote(),
                                        entry.registeredInVersion(), entry.verificationId(),
                                        entry.tables());
}

class MigrationRegistryFileTest : public sqlite::testing::SqliteTest {};

TEST_F(MigrationRegistryFileTest, AnEditedEntryFailsValidationBeforeAnyHistoryIsWritten) {
    auto registry = portfolioMigrationRegistry();
    registry[11] = withSource(registry[11], registry[11].checksumSource() + QLatin1Char('x'));
    auto result = validatePortfolioMigrationRegistry(registry);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code(),
              QStringLiteral("migration_registry_0012-repository-contracts"));

    // A broken chain and a wrong position are caught the same way.
    auto swapped = portfolioMigrationRegistry();
    swapped.swapItemsAt(4, 5);
    EXPECT_EQ(validatePortfolioMigrationRegistry(swapped).error().code(),
              QStringLiteral("migration_registry_0006-stage-a-allocation"));

    auto db = open();
    ok(db.exec(core_workspace_tables::migrationHistoryRows().createStatement().toUtf8()));
    auto written =
        recordFreshMigrationHistory(db, domain::Instant::fromMicrosecondsSinceEpoch(0), registry);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(std::get<CorruptPortfolioMetadata>(written.error()).code(),
              QStringLiteral("migration_registry_0012-repository-contracts"));
    EXPECT_EQ(db.scalar<std::int64_t>("SELECT count(*) FROM migration_history")->value(), 0);
}

}  // namespace
}  // namespace corvel::data
