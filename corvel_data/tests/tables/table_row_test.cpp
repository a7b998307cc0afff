#include "corvel_base/json/json.h"
#include "corvel_data/tables/property_listing_platform_row.h"
#include "corvel_data/tables/property_use_profile_row.h"
#include "corvel_data/tests/tables/typed_rows_fixture.h"

#include <QSet>

#include <gtest/gtest.h>

namespace corvel::data {
namespace {

using testing::propertyFields;
using testing::typedRowsId;
using testing::typedRowsInstant;
using testing::typedRowsPortfolio;

QString tableRowJson(const TableRow& row) {
    return QString::fromUtf8(base::writeCompactJson(row.toJson()));
}

QStringList tableRowWrittenColumns(const ColumnValues& values) {
    QStringList names;
    for (const auto& [name, value] : values) {
        names << name;
    }
    return names;
}

PropertyListingPlatformRow tableRowCustomPlatform() {
    return PropertyListingPlatformRow({.id = typedRowsId(30),
                                       .portfolioId = typedRowsPortfolio,
                                       .propertyId = typedRowsId(10),
                                       .platformKey = QStringLiteral("custom:") + typedRowsId(31),
                                       .displayLabel = QStringLiteral("Lake Cabins"),
                                       .isCustom = true,
                                       .version = 3,
                                       .createdAt = typedRowsInstant,
                                       .updatedAt = typedRowsInstant,
                                       .archivedAt = std::nullopt});
}

TEST(TableRow, ListingWithoutListingKeyHasANullJsonKeyButWritesNoColumn) {
    const PropertyScopeRow row(propertyFields(typedRowsId(10)));
    EXPECT_EQ(tableRowJson(row),
              QStringLiteral("{\"id\":\"01890a5d-ac96-7000-8000-000000000010\",\"portfolioId\":"
                             "\"01890a5d-ac96-7000-8000-000000000001\",\"displayName\":\"Sea "
                             "View\",\"currencyCode\":\"USD\",\"timeZoneId\":\"America/Chicago\","
                             "\"sourceListingKey\":null,\"createdAt\":\"2025-03-01T10:00:00."
                             "000Z\",\"updatedAt\":\"2025-03-01T10:00:00.000Z\",\"archivedAt\":"
                             "null}"));
    EXPECT_EQ(tableRowWrittenColumns(row.columnValues()),
              (QStringList{"id", "portfolio_id", "display_name", "currency_code", "time_zone_id",
                           "created_at", "updated_at"}));

    PropertyScopeRow::Fields keyed = propertyFields(typedRowsId(10));
    keyed.sourceListingKey = QStringLiteral("listing-7");
    const ColumnValues written = PropertyScopeRow(keyed).columnValues();
    ASSERT_EQ(written.size(), 8);
    EXPECT_EQ(written[5], (std::pair<QString, SqlValue>{QStringLiteral("source_listing_key"),
                                                        QStringLiteral("listing-7")}));
}

TEST(TableRow, JsonAndTextGiveIntegersAndBooleansTheirOwnForms) {
    EXPECT_EQ(tableRowJson(tableRowCustomPlatform()),
              QStringLiteral("{\"id\":\"01890a5d-ac96-7000-8000-000000000030\",\"portfolioId\":"
                             "\"01890a5d-ac96-7000-8000-000000000001\",\"propertyId\":"
                             "\"01890a5d-ac96-7000-8000-000000000010\",\"platformKey\":\"custom:"
                             "01890a5d-ac96-7000-8000-000000000031\",\"displayLabel\":\"Lake "
                             "Cabins\",\"isCustom\":true,\"version\":3,\"createdAt\":\"2025-03-"
                             "01T10:00:00.000Z\",\"updatedAt\":\"2025-03-01T10:00:00.000Z\","
                             "\"archivedAt\":null}"));
    EXPECT_EQ(tableRowCustomPlatform().toString(),
              QStringLiteral("PropertyListingPlatformRow(id: 01890a5d-ac96-7000-8000-000000000030, "
                             "portfolioId: 01890a5d-ac96-7000-8000-000000000001, propertyId: "
                             "01890a5d-ac96-7000-8000-000000000010, platformKey: custom:01890a5d-"
                             "ac96-7000-8000-000000000031, displayLabel: Lake Cabins, isCustom: "
                             "true, version: 3, createdAt: 2025-03-01T10:00:00.000Z, updatedAt: "
                             "2025-03-01T10:00:00.000Z, archivedAt: null)"));
    EXPECT_EQ(tableRowCustomPlatform().columnValues()[5].second, SqlValue{std::int64_t{1}});

    const PropertyUseProfileRow profile({.id = typedRowsId(40),
                                         .portfolioId = typedRowsPortfolio,
                                         .propertyId = typedRowsId(10),
                                         .totalAreaMilliunits = 1000000,
                                         .rentalAreaMilliunits = 0,
                                         .areaUnit = QStringLiteral("squareFeet"),
                                         .dedicatedRental = false,
                                         .optionalPercentageBasisPoints = std::nullopt,
                                         .percentageProvenance = std::nullopt,
                                         .notes = std::nullopt,
                                         .sourceKind = QStringLiteral("user"),
                                         .effectiveFrom = QStringLiteral("0001-01-01"),
                                         .effectiveTo = std::nullopt,
                                         .createdAt = typedRowsInstant,
                                         .archivedAt = std::nullopt});
    const base::JsonObject json = profile.toJson();
    EXPECT_EQ(json.value(QStringLiteral("totalAreaMilliunits")), base::JsonValue(1000000));
    EXPECT_EQ(json.value(QStringLiteral("rentalAreaMilliunits")), base::JsonValue(0));
    EXPECT_EQ(json.value(QStringLiteral("dedicatedRental")), base::JsonValue(false));
    ASSERT_TRUE(json.contains(QStringLiteral("optionalPercentageBasisPoints")));
    EXPECT_TRUE(json.value(QStringLiteral("optionalPercentageBasisPoints")).isNull());
    EXPECT_FALSE(profile.dedicatedRental());
    EXPECT_EQ(profile.optionalPercentageBasisPoints(), std::nullopt);
}

TEST(TableRow, RowsAreEqualExactlyWhenEveryFieldIs) {
    const PropertyScopeRow row(propertyFields(typedRowsId(10)));
    PropertyScopeRow::Fields emptyArchive = propertyFields(typedRowsId(10));
    emptyArchive.archivedAt = QString();
    PropertyScopeRow::Fields otherName = propertyFields(typedRowsId(10));
    otherName.displayName = QStringLiteral("Sea view");

    EXPECT_EQ(row, PropertyScopeRow(propertyFields(typedRowsId(10))));
    EXPECT_EQ(qHash(row), qHash(PropertyScopeRow(propertyFields(typedRowsId(10)))));
    // An empty text is a value, not a missing one.
    EXPECT_NE(row, PropertyScopeRow(emptyArchive));
    EXPECT_NE(row, PropertyScopeRow(otherName));
    const QSet<PropertyScopeRow> distinct{row, PropertyScopeRow(propertyFields(typedRowsId(10))),
                                          PropertyScopeRow(emptyArchive),
                                          PropertyScopeRow(otherName)};
    EXPECT_EQ(distinct.size(), 3);
}

TEST(TableCompanion, WritesAndPrintsExactlyItsPresentSlots) {
    const PropertyScopeRowsCompanion insert = PropertyScopeRowsCompanion::insert(
        typedRowsId(10), typedRowsPortfolio, QStringLiteral("Sea View"), QStringLiteral("USD"),
        QStringLiteral("America/Chicago"), typedRowsInstant, typedRowsInstant, std::nullopt);
    EXPECT_EQ(insert.toString(),
              QStringLiteral("PropertyScopeRowsCompanion(id: present(01890a5d-ac96-7000-8000-"
                             "000000000010), portfolioId: present(01890a5d-ac96-7000-8000-"
                             "000000000001), displayName: present(Sea View), currencyCode: "
                             "present(USD), timeZoneId: present(America/Chicago), "
                             "sourceListingKey: present(null), createdAt: present(2025-03-01T10:"
                             "00:00.000Z), updatedAt: present(2025-03-01T10:00:00.000Z), "
                             "archivedAt: absent, rowid: absent)"));
    // A present NULL is written; an absent slot is not.
    const ColumnValues written = insert.columnValues();
    EXPECT_EQ(tableRowWrittenColumns(written),
              (QStringList{"id", "portfolio_id", "display_name", "currency_code", "time_zone_id",
                           "source_listing_key", "created_at", "updated_at"}));
    EXPECT_EQ(written[5].second, SqlValue{nullptr});

    PropertyListingPlatformRowsCompanion::Slots airbnb;
    airbnb.id = typedRowsId(30);
    airbnb.portfolioId = typedRowsPortfolio;
    airbnb.propertyId = typedRowsId(10);
    airbnb.platformKey = QStringLiteral("airbnb");
    airbnb.displayLabel = QStringLiteral("Airbnb");
    airbnb.isCustom = false;
    airbnb.version = std::int64_t{1};
    airbnb.createdAt = typedRowsInstant;
    airbnb.updatedAt = typedRowsInstant;
    EXPECT_EQ(PropertyListingPlatformRowsCompanion::insert(
                  typedRowsId(30), typedRowsPortfolio, typedRowsId(10), QStringLiteral("airbnb"),
                  QStringLiteral("Airbnb"), false, 1, typedRowsInstant, typedRowsInstant),
              PropertyListingPlatformRowsCompanion(airbnb));

    PropertyListingPlatformRowsCompanion::Slots archive;
    archive.version = std::int64_t{4};
    archive.archivedAt = typedRowsInstant;
    const PropertyListingPlatformRowsCompanion update(archive);
    EXPECT_EQ(tableRowWrittenColumns(update.columnValues()),
              (QStringList{"version", "archived_at"}));
    EXPECT_TRUE(update.toString().endsWith(
        QStringLiteral("isCustom: absent, version: present(4), createdAt: absent, updatedAt: "
                       "absent, archivedAt: present(2025-03-01T10:00:00.000Z), rowid: absent)")));
}

}  // namespace
}  // namespace corvel::data
