#include "corvel_data/replica/shared_listing_platform_writer_v1.h"

#include "corvel_data/sqlite/connection.h"
#include "corvel_data/sync_store/sql_rows.h"
#include "corvel_data/sync_store/sync_transaction.h"
#include "corvel_data/tests/repositories/scope_repository_fixture.h"

#include <gtest/gtest.h>

#include <optional>

namespace corvel::data {
namespace {

using sync::CanonicalMap;
using sync::CanonicalValue;
using Platform = SharedListingPlatformV1;

QString platformWriterId(int n) {
    return QStringLiteral("01890a5d-ac96-774b-9cce-b302099a85%1").arg(n, 2, 10, QChar(u'0'));
}

QString platformWriterCustomKey(int n) {
    return QStringLiteral("custom:") + platformWriterId(n);
}

class SharedListingPlatformWriterV1Test : public testing::ScopeRepositoryTest {
protected:
    void SetUp() override {
        ScopeRepositoryTest::SetUp();
        cabin = listing(QStringLiteral("Cabin")).id.text();
        loft = listing(QStringLiteral("Loft")).id.text();
    }

    struct Fields {
        int id;
        QString listing;
        QString key;
        QString label;
        int version = 1;
        const char* updatedAt = "2025-04-01T10:00:00.000Z";
        const char* archivedAt = nullptr;
        const char* createdAt = "2025-04-01T10:00:00.000Z";
        std::optional<QString> portfolio = std::nullopt;
    };

    Platform platform(const Fields& fields) const {
        const bool custom = fields.key.startsWith(u"custom:");
        return Platform::decode(
                   CanonicalMap{{"codec_version", "1"},
                                {"id", platformWriterId(fields.id)},
                                {"portfolio_id", fields.portfolio.value_or(portfolio.text())},
                                {"property_id", fields.listing},
                                {"platform_key", fields.key},
                                {"display_label", fields.label},
                                {"is_custom", custom},
                                {"version", QString::number(fields.version)},
                                {"created_at", fields.createdAt},
                                {"updated_at", fields.updatedAt},
                                {"archived_at", fields.archivedAt != nullptr
                                                    ? CanonicalValue(fields.archivedAt)
                                                    : CanonicalValue()}})
            .value();
    }

    // Runs the writer in a transaction of its own, committed on success and rolled back on a
    // refusal, as the replica write does.
    std::optional<QString> written(const QList<Platform>& target) {
        auto begun = db().beginTransaction(sqlite::TransactionKind::Immediate);
        if (!begun) {
            throw std::runtime_error("no transaction");
        }
        SyncTransaction transaction(gateway->database());
        try {
            SharedListingPlatformWriterV1::materialize(*gateway, transaction, portfolio, target);
        } catch (const sync::SyncFailure& failure) {
            transaction.close();
            ok(begun->rollback());
            return failure.code;
        }
        transaction.close();
        ok(begun->commit());
        return std::nullopt;
    }

    QList<Platform> captured() {
        auto values = SharedListingPlatformWriterV1::capture(*gateway, portfolio);
        if (!values) {
            throw std::runtime_error(values.error().code.toStdString());
        }
        return *values;
    }

    qint64 totalChanges() {
        return selectRows(db(), "SELECT total_changes() AS n").front().value(u"n").toLongLong();
    }

    QString cabin;
    QString loft;
};

TEST_F(SharedListingPlatformWriterV1Test, WritesNewPlatformsAndCapturesThemByIdAndNothingTwice) {
    EXPECT_TRUE(captured().isEmpty());
    const QList<Platform> target{
        platform({.id = 3, .listing = loft, .key = QStringLiteral("airbnb"), .label = "Airbnb"}),
        platform(
            {.id = 1, .listing = cabin, .key = platformWriterCustomKey(90), .label = "Lake Co"}),
        platform({.id = 2,
                  .listing = cabin,
                  .key = QStringLiteral("vrbo"),
                  .label = "Vrbo",
                  .version = 4,
                  .archivedAt = "2025-04-02T00:00:00.000Z"}),
    };
    ASSERT_EQ(written(target), std::nullopt);
    const QList<Platform> stored = captured();
    EXPECT_EQ(stored, (QList<Platform>{target[1], target[2], target[0]}));

    const qint64 before = totalChanges();
    ASSERT_EQ(written(stored), std::nullopt);
    EXPECT_EQ(totalChanges(), before);

    // A stored row the value rules refuse (an instant with a padded fraction) makes the whole
    // capture fail.
    ok(db().run("PRAGMA ignore_check_constraints = 1"));
    ok(db().run(
        "INSERT INTO property_listing_platforms (id, portfolio_id, property_id, "
        "platform_key, display_label, is_custom, version, created_at, updated_at) VALUES "
        "(?, ?, ?, 'booking_com', 'Booking.com', 0, 1, '2025-04-01T10:00:00.000Z', "
        "'2025-04-01T10:00:00.000000Z')",
        QStringView(platformWriterId(4)), QStringView(portfolio.text()), QStringView(loft)));
    ok(db().run("PRAGMA ignore_check_constraints = 0"));
    const auto broken = SharedListingPlatformWriterV1::capture(*gateway, portfolio);
    ASSERT_FALSE(broken.has_value());
    EXPECT_EQ(broken.error().code, QStringLiteral("invalid_listing_platform"));
}

// The archived platform frees its label slot, so it is written before the new one that takes
// a label differing only by case, even though the new one's id sorts first.
TEST_F(SharedListingPlatformWriterV1Test, ArchivingFreesTheLabelForANewPlatformWhateverTheIds) {
    ASSERT_EQ(
        written({platform(
            {.id = 50, .listing = cabin, .key = platformWriterCustomKey(91), .label = "Lake Co"})}),
        std::nullopt);
    const QList<Platform> target{
        platform({.id = 50,
                  .listing = cabin,
                  .key = platformWriterCustomKey(91),
                  .label = "Lake Co",
                  .version = 2,
                  .updatedAt = "2025-04-03T00:00:00.000Z",
                  .archivedAt = "2025-04-03T00:00:00.000Z"}),
        platform(
            {.id = 10, .listing = cabin, .key = platformWriterCustomKey(92), .label = "LAKE CO"}),
    };
    ASSERT_EQ(written(target), std::nullopt);
    EXPECT_EQ(captured(), (QList<Platform>{target[1], target[0]}));
}

TEST_F(SharedListingPlatformWriterV1Test, RefusalsLeaveTheFileAsItWas) {
    const Platform first =
        platform({.id = 1, .listing = cabin, .key = platformWriterCustomKey(81), .label = "North"});
    const Platform second =
        platform({.id = 2, .listing = cabin, .key = platformWriterCustomKey(82), .label = "South"});
    const Platform retired = platform({.id = 3,
                                       .listing = loft,
                                       .key = QStringLiteral("vrbo"),
                                       .label = "Vrbo",
                                       .archivedAt = "2025-04-02T00:00:00.000Z"});
    ASSERT_EQ(written({first, second, retired}), std::nullopt);

    // Another portfolio with a listing and a platform whose id this portfolio's replica reuses.
    const QString otherPortfolio = QStringLiteral("01890a5d-ac96-774b-9cce-b302099a85f0");
    const QString otherListing = QStringLiteral("01890a5d-ac96-774b-9cce-b302099a85f1");
    ok(
        db().run("INSERT INTO portfolios (id, display_name, is_active, created_at, updated_at) "
                 "VALUES (?, 'Other', 0, '2025-01-01T00:00:00.000Z', '2025-01-01T00:00:00.000Z')",
                 QStringView(otherPortfolio)));
    ok(
        db().run("INSERT INTO properties (id, portfolio_id, display_name, currency_code, "
                 "time_zone_id, created_at, updated_at) VALUES (?, ?, 'Elsewhere', 'EUR', "
                 "'Europe/Lisbon', '2025-01-01T00:00:00.000Z', '2025-01-01T00:00:00.000Z')",
                 QStringView(otherListing), QStringView(otherPortfolio)));
    ok(db().run(
        "INSERT INTO property_listing_platforms (id, portfolio_id, property_id, "
        "platform_key, display_label, is_custom, version, created_at, updated_at) VALUES "
        "(?, ?, ?, 'airbnb', 'Airbnb', 0, 1, '2025-01-01T00:00:00.000Z', "
        "'2025-01-01T00:00:00.000Z')",
        QStringView(platformWriterId(99)), QStringView(otherPortfolio), QStringView(otherListing)));

    auto relabelled = [&](const Platform& base, const QString& label, int version) {
        Fields fields{.id = base.id().text().right(2).toInt(),
                      .listing = base.propertyId().text(),
                      .key = base.platformKey(),
                      .label = label,
                      .version = version,
                      .updatedAt = "2025-04-05T00:00:00.000Z"};
        return platform(fields);
    };
    struct Case {
        const char* name;
        QList<Platform> target;
        const char* failure;
    };
    const Case cases[] = {
        {"two current platforms swap labels",
         {relabelled(first, "South", 2), relabelled(second, "North", 2), retired},
         "listing_platform_uniqueness_requires_rebase"},
        {"changed label at the stored version",
         {relabelled(first, "West", 1), second, retired},
         "listing_platform_version_requires_rebase"},
        {"changed label two versions on",
         {relabelled(first, "West", 3), second, retired},
         "listing_platform_version_requires_rebase"},
        {"labels differing by case",
         {relabelled(first, "SOUTH", 2), second, retired},
         "conflicting_current_listing_platforms"},
        {"an archived stored platform left out",
         {first, second},
         "incomplete_listing_platform_history"},
        {"another created instant",
         {platform({.id = 1,
                    .listing = cabin,
                    .key = platformWriterCustomKey(81),
                    .label = "North",
                    .createdAt = "2025-04-01T10:00:00.001Z"}),
          second, retired},
         "listing_platform_identity_changed"},
        {"another portfolio's platform",
         {first, second, retired,
          platform({.id = 4,
                    .listing = cabin,
                    .key = QStringLiteral("airbnb"),
                    .label = "Airbnb",
                    .portfolio = otherPortfolio})},
         "wrong_listing_platform_portfolio"},
        {"one id twice", {first, first, second, retired}, "duplicate_listing_platform_identity"},
        {"a listing of another portfolio",
         {first, second, retired,
          platform({.id = 4, .listing = otherListing, .key = "airbnb", .label = "Airbnb"})},
         "invalid_listing_platform_parent"},
        {"a missing listing",
         {first, second, retired,
          platform({.id = 4, .listing = platformWriterId(77), .key = "airbnb", .label = "Airbnb"})},
         "invalid_listing_platform_parent"},
        {"an id another portfolio holds",
         {first, second, retired,
          platform({.id = 99, .listing = loft, .key = "airbnb", .label = "Airbnb"})},
         "listing_platform_identity_collision"},
    };
    const QString before = dump();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(written(c.target), QString::fromLatin1(c.failure));
        EXPECT_EQ(dump(), before);
    }
}

}  // namespace
}  // namespace corvel::data
