#include "corvel_data/tables/active_scope_preference_row.h"
#include "corvel_data/tables/property_listing_platform_row.h"
#include "corvel_data/tables/property_use_profile_row.h"
#include "corvel_data/tables/typed_insert.h"
#include "corvel_data/tables/weekend_configuration_row.h"
#include "corvel_data/tests/tables/typed_rows_fixture.h"

#include <gtest/gtest.h>

namespace corvel::data {
namespace {

using testing::propertyFields;
using testing::propertySlots;
using testing::typedRowsId;
using testing::typedRowsInstant;
using testing::typedRowsPortfolio;

// Each column as its field name, with "?" for a nullable column, "#" for an integer and "!" for
// a boolean.
QString typedTableShape(const TypedTable& table) {
    QStringList fields;
    for (const TypedColumn& column : table.columns()) {
        QString field = column.fieldName;
        if (column.kind == TypedValueKind::integer) {
            field += u'#';
        } else if (column.kind == TypedValueKind::boolean) {
            field += u'!';
        }
        if (column.nullable) {
            field += u'?';
        }
        fields << field;
    }
    return fields.join(u' ');
}

TEST(TypedTable, FieldsFollowTheColumnsInOrderWithTheirKinds) {
    struct Case {
        const TypedTable* table;
        const char* rowClass;
        const char* companionClass;
        const char* shape;
    };
    const Case cases[] = {
        {&PropertyScopeRowsTable::instance(), "PropertyScopeRow", "PropertyScopeRowsCompanion",
         "id portfolioId displayName currencyCode timeZoneId sourceListingKey? createdAt "
         "updatedAt archivedAt?"},
        {&PropertyGroupScopeRowsTable::instance(), "PropertyGroupScopeRow",
         "PropertyGroupScopeRowsCompanion",
         "id portfolioId displayName createdAt updatedAt archivedAt?"},
        {&PropertyGroupMembershipScopeRowsTable::instance(), "PropertyGroupMembershipScopeRow",
         "PropertyGroupMembershipScopeRowsCompanion",
         "id portfolioId propertyGroupId propertyId effectiveFrom effectiveTo? createdAt"},
        {&ActiveScopePreferenceRowsTable::instance(), "ActiveScopePreferenceRow", "",
         "portfolioId scopeKind targetId? selectedPropertyIdsJson defaultDashboardId? "
         "fallbackReason? updatedAt"},
        {&PropertyUseProfileRowsTable::instance(), "PropertyUseProfileRow",
         "PropertyUseProfileRowsCompanion",
         "id portfolioId propertyId totalAreaMilliunits# rentalAreaMilliunits# areaUnit "
         "dedicatedRental! optionalPercentageBasisPoints#? percentageProvenance? notes? "
         "sourceKind effectiveFrom effectiveTo? createdAt archivedAt?"},
        {&WeekendConfigurationRowsTable::instance(), "WeekendConfigurationRow",
         "WeekendConfigurationRowsCompanion",
         "id portfolioId propertyId weekendDaysMask# notes? sourceKind effectiveFrom "
         "effectiveTo? createdAt archivedAt?"},
        {&PropertyListingPlatformRowsTable::instance(), "PropertyListingPlatformRow",
         "PropertyListingPlatformRowsCompanion",
         "id portfolioId propertyId platformKey displayLabel isCustom! version# createdAt "
         "updatedAt archivedAt?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rowClass);
        EXPECT_EQ(typedTableShape(*c.table), QString::fromLatin1(c.shape));
        EXPECT_EQ(c.table->rowClassName(), QString::fromLatin1(c.rowClass));
        EXPECT_EQ(c.table->companionClassName(), QString::fromLatin1(c.companionClass));
    }
    EXPECT_EQ(ActiveScopePreferenceRowsTable::instance().primaryKey(), QStringList{"portfolio_id"});
    EXPECT_EQ(PropertyScopeRowsTable::instance().customConstraints().size(), 9);
}

TEST(TypedTable, FieldNamesAreTheCamelCaseOfTheColumnNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"id", "id"},
        {"portfolio_id", "portfolioId"},
        {"selected_property_ids_json", "selectedPropertyIdsJson"},
        {"optional_percentage_basis_points", "optionalPercentageBasisPoints"},
    };
    for (const auto& [sql, field] : cases) {
        EXPECT_EQ(camelCaseFieldName(QString::fromLatin1(sql)), QString::fromLatin1(field));
    }
}

TEST(TypedTable, SelectListNamesEachColumnUnderItsAlias) {
    const TypedTable& groups = PropertyGroupScopeRowsTable::instance();
    EXPECT_EQ(groups.selectColumns(),
              QStringLiteral("\"id\", \"portfolio_id\", \"display_name\", \"created_at\", "
                             "\"updated_at\", \"archived_at\""));
    EXPECT_TRUE(groups.selectColumns(u"g").startsWith(
        QStringLiteral("g.\"id\" AS \"g.id\", g.\"portfolio_id\" AS \"g.portfolio_id\", ")));
}

// The insert check names exactly the columns an insert lacks, by field name and in column
// order; an update is refused only for a NULL given to a column that is not nullable.
TEST(TypedTable, InsertCheckReportsExactlyTheMissingFields) {
    PropertyScopeRowsCompanion::Slots withoutTimeZone = propertySlots(typedRowsId(10));
    withoutTimeZone.timeZoneId = {};
    PropertyGroupMembershipScopeRowsCompanion::Slots renamedOnly;
    renamedOnly.effectiveTo = typedRowsInstant;
    PropertyScopeRowsCompanion::Slots archivedNull = propertySlots(typedRowsId(10));
    archivedNull.archivedAt = std::nullopt;

    struct Case {
        const char* name;
        TableCompanion companion;
        bool inserting;
        QStringList missing;
    };
    const Case cases[] = {
        {"PropertyWithoutTimeZone",
         PropertyScopeRowsCompanion(withoutTimeZone),
         true,
         {"timeZoneId"}},
        {"PropertyWithoutListingKey",
         PropertyScopeRowsCompanion::insert(typedRowsId(10), typedRowsPortfolio, "Sea View", "USD",
                                            "America/Chicago", typedRowsInstant, typedRowsInstant),
         true,
         {}},
        {"PropertyWithAPresentNullArchive", PropertyScopeRowsCompanion(archivedNull), true, {}},
        {"EmptyProperty",
         PropertyScopeRowsCompanion(),
         true,
         {"id", "portfolioId", "displayName", "currencyCode", "timeZoneId", "createdAt",
          "updatedAt"}},
        {"EmptyPropertyUpdate", PropertyScopeRowsCompanion(), false, {}},
        {"EmptyGroup",
         PropertyGroupScopeRowsCompanion(),
         true,
         {"id", "portfolioId", "displayName", "createdAt", "updatedAt"}},
        {"MembershipEndOnly",
         PropertyGroupMembershipScopeRowsCompanion(renamedOnly),
         true,
         {"id", "portfolioId", "propertyGroupId", "propertyId", "effectiveFrom", "createdAt"}},
        {"MembershipEndUpdate", PropertyGroupMembershipScopeRowsCompanion(renamedOnly), false, {}},
        {"EmptyUseProfile",
         PropertyUseProfileRowsCompanion(),
         true,
         {"id", "portfolioId", "propertyId", "totalAreaMilliunits", "rentalAreaMilliunits",
          "areaUnit", "dedicatedRental", "sourceKind", "effectiveFrom", "createdAt"}},
        {"EmptyWeekend",
         WeekendConfigurationRowsCompanion(),
         true,
         {"id", "portfolioId", "propertyId", "weekendDaysMask", "sourceKind", "effectiveFrom",
          "createdAt"}},
        {"EmptyPlatform",
         PropertyListingPlatformRowsCompanion(),
         true,
         {"id", "portfolioId", "propertyId", "platformKey", "displayLabel", "isCustom", "version",
          "createdAt", "updatedAt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IntegrityVerification verification =
            c.companion.table().validateIntegrity(c.companion, c.inserting);
        EXPECT_EQ(verification.failingFields(), c.missing);
        EXPECT_EQ(verification.isValid(), c.missing.isEmpty());
        for (const IntegrityFailure& failure : verification.failures()) {
            EXPECT_EQ(failure.kind, IntegrityFailureKind::missing);
        }
    }
    EXPECT_EQ(PropertyScopeRowsTable::instance()
                  .validateIntegrity(PropertyScopeRowsCompanion(withoutTimeZone), true)
                  .message(),
              QStringLiteral("properties: timeZoneId is required"));
}

TEST(TypedTable, GivenNullIsRefusedOnlyWhereTheColumnIsNotNullable) {
    const TypedTable& preferences = ActiveScopePreferenceRowsTable::instance();
    const IntegrityVerification update =
        preferences.verifyValues({std::nullopt, SqlValue{nullptr}, SqlValue{nullptr}, std::nullopt,
                                  std::nullopt, std::nullopt, std::nullopt},
                                 false);
    ASSERT_EQ(update.failures().size(), 1);
    EXPECT_EQ(update.failures()[0], (IntegrityFailure{QStringLiteral("scopeKind"),
                                                      IntegrityFailureKind::nullNotAllowed}));
    EXPECT_EQ(update.message(),
              QStringLiteral("active_scope_preferences: scopeKind may not be null"));

    // A row's NULLs are not given values, and a row gives every column that is not nullable.
    const ActiveScopePreferenceRow portfolioScope({.portfolioId = typedRowsPortfolio,
                                                   .scopeKind = QStringLiteral("portfolio"),
                                                   .targetId = std::nullopt,
                                                   .selectedPropertyIdsJson = QStringLiteral("[]"),
                                                   .defaultDashboardId = std::nullopt,
                                                   .fallbackReason = std::nullopt,
                                                   .updatedAt = typedRowsInstant});
    EXPECT_TRUE(preferences.validateIntegrity(portfolioScope, true).isValid());
    EXPECT_THROW((void)PropertyScopeRowsTable::instance().validateIntegrity(portfolioScope, true),
                 std::invalid_argument);
}

class TypedTableFile : public testing::TypedRowsTest {};

TEST_F(TypedTableFile, RefusedInsertCheckRunsNoStatement) {
    PropertyScopeRowsCompanion::Slots withoutTimeZone = propertySlots(typedRowsId(10));
    withoutTimeZone.timeZoneId = {};
    const auto refused = insertCompanion(db, PropertyScopeRowsCompanion(withoutTimeZone));
    ASSERT_FALSE(refused.has_value());
    const auto* internal = std::get_if<InternalPersistenceError>(&refused.error());
    ASSERT_NE(internal, nullptr) << testing::describe(refused.error());
    EXPECT_EQ(internal->detail(), QStringLiteral("properties: timeZoneId is required"));
    EXPECT_EQ(rows(db, "SELECT count(*) FROM properties"), QStringList{"0"});
}

// A query that joins a group with a property under the alias "p" holds "id" for the group and
// "p.id" for the property: with the prefix, map reads the property's own columns.
TEST_F(TypedTableFile, MapWithPrefixReadsTheAliasedColumns) {
    written(insertCompanion(db, PropertyScopeRowsCompanion(propertySlots(typedRowsId(10)))));
    written(insertCompanion(
        db, PropertyGroupScopeRowsCompanion::insert(typedRowsId(20), typedRowsPortfolio, "Coast",
                                                    typedRowsInstant, typedRowsInstant)));
    const QList<ResultRow> joined =
        resultRows(QStringLiteral("SELECT g.id, g.display_name, %1 FROM property_groups g, "
                                  "properties p")
                       .arg(PropertyScopeRowsTable::instance().selectColumns(u"p")));
    ASSERT_EQ(joined.size(), 1);
    EXPECT_EQ(std::get<QString>(joined[0].value(QStringLiteral("id"))), typedRowsId(20));

    const auto property = PropertyScopeRowsTable::instance().map(joined[0], u"p");
    ASSERT_TRUE(property.has_value()) << property.error().detail().toStdString();
    EXPECT_EQ(property->id(), typedRowsId(10));
    EXPECT_EQ(*property, PropertyScopeRow(propertyFields(typedRowsId(10))));

    const auto unprefixed = PropertyScopeRowsTable::instance().map(joined[0]);
    ASSERT_FALSE(unprefixed.has_value());
    EXPECT_EQ(unprefixed.error().detail(),
              QStringLiteral("properties: the result has no column portfolio_id"));
}

TEST_F(TypedTableFile, ReadOfAValueTheColumnCannotHoldFails) {
    written(insertCompanion(db, PropertyScopeRowsCompanion(propertySlots(typedRowsId(10)))));
    written(insertCompanion(db, PropertyListingPlatformRowsCompanion::insert(
                                    typedRowsId(30), typedRowsPortfolio, typedRowsId(10), "airbnb",
                                    "Airbnb", false, 1, typedRowsInstant, typedRowsInstant)));
    const QList<ResultRow> properties = resultRows(QStringLiteral("SELECT * FROM properties"));
    const QList<ResultRow> platforms =
        resultRows(QStringLiteral("SELECT * FROM property_listing_platforms"));
    ASSERT_EQ(properties.size(), 1);
    ASSERT_EQ(platforms.size(), 1);
    ASSERT_TRUE(PropertyScopeRowsTable::instance().map(properties[0]).has_value());
    ASSERT_TRUE(PropertyListingPlatformRowsTable::instance().map(platforms[0]).has_value());

    struct Case {
        const char* column;
        SqlValue value;
        const char* detail;
    };
    const Case propertyCases[] = {
        {"time_zone_id", nullptr, "properties.time_zone_id: NULL in a column that is not nullable"},
        {"display_name", std::int64_t{5}, "properties.display_name: not text"},
        {"archived_at", QByteArray("Z"), "properties.archived_at: not text"},
    };
    for (const Case& c : propertyCases) {
        ResultRow row = properties[0];
        row.insert(QString::fromLatin1(c.column), c.value);
        const auto read = PropertyScopeRowsTable::instance().map(row);
        ASSERT_FALSE(read.has_value()) << c.column;
        EXPECT_EQ(read.error().detail(), QString::fromLatin1(c.detail));
    }
    const Case platformCases[] = {
        {"is_custom", std::int64_t{2}, "property_listing_platforms.is_custom: not 0 or 1"},
        {"version", QStringLiteral("1"), "property_listing_platforms.version: not an integer"},
        {"version", 1.0, "property_listing_platforms.version: not an integer"},
    };
    for (const Case& c : platformCases) {
        ResultRow row = platforms[0];
        row.insert(QString::fromLatin1(c.column), c.value);
        const auto read = PropertyListingPlatformRowsTable::instance().map(row);
        ASSERT_FALSE(read.has_value()) << c.column;
        EXPECT_EQ(read.error().detail(), QString::fromLatin1(c.detail));
    }
}

}  // namespace
}  // namespace corvel::data
