#include "corvel_data/tables/active_scope_preference_row.h"
#include "corvel_data/tables/property_listing_platform_row.h"
#include "corvel_data/tables/property_use_profile_row.h"
#include "corvel_data/tables/typed_insert.h"
#include "corvel_data/tables/weekend_configuration_row.h"
#include "corvel_data/tests/tables/typed_rows_fixture.h"

#include <gtest/gtest.h>

#include <functional>

// The helpers of this file live in their own namespace: the unity build compiles it together with
// other table tests whose case lists use the same plain names.
namespace corvel::data::scope_property_tables_cases {
namespace {

using testing::propertySlots;
using testing::typedRowsId;
using testing::typedRowsInstant;
using testing::typedRowsOtherPortfolio;
using testing::typedRowsPortfolio;

using Write = std::function<std::expected<void, PersistenceError>(sqlite::Connection&)>;

// The rows every case starts from: listing A (10) and group G (20) of the portfolio, and
// listing F (12) of the other portfolio.
const QString listingA = typedRowsId(10);
const QString groupG = typedRowsId(20);
const QString foreignListing = typedRowsId(12);

template <class Companion, class Edit>
Write scopeTablesInsert(typename Companion::Slots given, Edit edit) {
    edit(given);
    return [given](sqlite::Connection& db) { return insertCompanion(db, Companion(given)); };
}

template <class Edit>
Write property(Edit edit) {
    return scopeTablesInsert<PropertyScopeRowsCompanion>(propertySlots(typedRowsId(11)), edit);
}

template <class Edit>
Write membership(Edit edit) {
    PropertyGroupMembershipScopeRowsCompanion::Slots given;
    given.id = typedRowsId(50);
    given.portfolioId = typedRowsPortfolio;
    given.propertyGroupId = groupG;
    given.propertyId = listingA;
    given.effectiveFrom = typedRowsInstant;
    given.createdAt = typedRowsInstant;
    return scopeTablesInsert<PropertyGroupMembershipScopeRowsCompanion>(given, edit);
}

template <class Edit>
Write scope(Edit edit) {
    ActiveScopePreferenceRow::Fields fields{.portfolioId = typedRowsPortfolio,
                                            .scopeKind = QStringLiteral("portfolio"),
                                            .targetId = std::nullopt,
                                            .selectedPropertyIdsJson = QStringLiteral("[]"),
                                            .defaultDashboardId = std::nullopt,
                                            .fallbackReason = std::nullopt,
                                            .updatedAt = typedRowsInstant};
    edit(fields);
    return [fields](sqlite::Connection& db) {
        return insertRow(db, ActiveScopePreferenceRow(fields));
    };
}

template <class Edit>
Write useProfile(Edit edit) {
    PropertyUseProfileRowsCompanion::Slots given;
    given.id = typedRowsId(60);
    given.portfolioId = typedRowsPortfolio;
    given.propertyId = listingA;
    given.totalAreaMilliunits = std::int64_t{100000};
    given.rentalAreaMilliunits = std::int64_t{50000};
    given.areaUnit = QStringLiteral("squareFeet");
    given.dedicatedRental = false;
    given.optionalPercentageBasisPoints = std::nullopt;
    given.percentageProvenance = std::nullopt;
    given.notes = std::nullopt;
    given.sourceKind = QStringLiteral("user");
    given.effectiveFrom = QStringLiteral("2024-01-01");
    given.effectiveTo = std::nullopt;
    given.createdAt = typedRowsInstant;
    given.archivedAt = std::nullopt;
    return scopeTablesInsert<PropertyUseProfileRowsCompanion>(given, edit);
}

template <class Edit>
Write weekend(Edit edit) {
    WeekendConfigurationRowsCompanion::Slots given;
    given.id = typedRowsId(70);
    given.portfolioId = typedRowsPortfolio;
    given.propertyId = listingA;
    given.weekendDaysMask = std::int64_t{96};
    given.sourceKind = QStringLiteral("user");
    given.effectiveFrom = QStringLiteral("2024-01-01");
    given.createdAt = typedRowsInstant;
    return scopeTablesInsert<WeekendConfigurationRowsCompanion>(given, edit);
}

template <class Edit>
Write platform(Edit edit) {
    PropertyListingPlatformRowsCompanion::Slots given;
    given.id = typedRowsId(80);
    given.portfolioId = typedRowsPortfolio;
    given.propertyId = listingA;
    given.platformKey = QStringLiteral("airbnb");
    given.displayLabel = QStringLiteral("Airbnb");
    given.isCustom = false;
    given.version = std::int64_t{1};
    given.createdAt = typedRowsInstant;
    given.updatedAt = typedRowsInstant;
    return scopeTablesInsert<PropertyListingPlatformRowsCompanion>(given, edit);
}

template <class Slots>
void customKey(Slots& given, const QString& key, const QString& label) {
    given.isCustom = true;
    given.platformKey = key;
    given.displayLabel = label;
}

Write statement(const char* sql) {
    return [sql](sqlite::Connection& db) -> std::expected<void, PersistenceError> {
        if (auto done = db.exec(sql); !done) {
            return std::unexpected(done.error());
        }
        return {};
    };
}

const char* const accepted = "";
// Any refusal of the database: a check, key, foreign key or trigger.
const char* const refused = "refused";

struct ScopeTablesCase {
    const char* name;
    QList<Write> setup;
    Write subject;
    // accepted, refused, or the code a trigger aborts with.
    const char* outcome;
};

QString scopeTablesText(int length) {
    return QString(length, u'a');
}

const QString twoHourLater = QStringLiteral("2025-03-01T12:00:00.000Z");
const QString customKeyText = QStringLiteral("custom:") + typedRowsId(81);

const ScopeTablesCase listingAndGroupCases[] = {
    {"NameOf0", {}, property([](auto& p) { p.displayName = QString(); }), refused},
    {"NameOf121", {}, property([](auto& p) { p.displayName = scopeTablesText(121); }), refused},
    {"NameOf1", {}, property([](auto& p) { p.displayName = scopeTablesText(1); }), accepted},
    {"NameOf120", {}, property([](auto& p) { p.displayName = scopeTablesText(120); }), accepted},
    {"LowerCaseCurrency",
     {},
     property([](auto& p) { p.currencyCode = QStringLiteral("usd"); }),
     refused},
    {"TwoLetterCurrency",
     {},
     property([](auto& p) { p.currencyCode = QStringLiteral("US"); }),
     refused},
    {"FourLetterCurrency",
     {},
     property([](auto& p) { p.currencyCode = QStringLiteral("USDX"); }),
     refused},
    {"ThreeLetterCurrency",
     {},
     property([](auto& p) { p.currencyCode = QStringLiteral("EUR"); }),
     accepted},
    {"UpperCaseId",
     {},
     property([](auto& p) { p.id = QStringLiteral("01890A5D-AC96-7000-8000-000000000011"); }),
     refused},
    {"IdNotVersion7",
     {},
     property([](auto& p) { p.id = QStringLiteral("01890a5d-ac96-6000-8000-000000000011"); }),
     refused},
    {"IdOfAnotherVariant",
     {},
     property([](auto& p) { p.id = QStringLiteral("01890a5d-ac96-7000-c000-000000000011"); }),
     refused},
    {"TimeZoneOf2", {}, property([](auto& p) { p.timeZoneId = scopeTablesText(2); }), refused},
    {"TimeZoneOf65", {}, property([](auto& p) { p.timeZoneId = scopeTablesText(65); }), refused},
    {"TimeZoneOf3", {}, property([](auto& p) { p.timeZoneId = QStringLiteral("UTC"); }), accepted},
    {"TimeZoneOf64", {}, property([](auto& p) { p.timeZoneId = scopeTablesText(64); }), accepted},
    {"CreatedWithoutZ",
     {},
     property([](auto& p) { p.createdAt = QStringLiteral("2025-03-01T10:00:00.000"); }),
     refused},
    {"ArchivedWithoutZ",
     {},
     property([](auto& p) { p.archivedAt = QStringLiteral("2025-03-01T10:00:00.000"); }),
     refused},
    {"SameListingKeyTwice",
     {property([](auto& p) { p.sourceListingKey = QStringLiteral("k1"); })},
     property([](auto& p) {
         p.id = typedRowsId(14);
         p.sourceListingKey = QStringLiteral("k1");
     }),
     refused},
    {"SameListingKeyInAnotherPortfolio",
     {property([](auto& p) { p.sourceListingKey = QStringLiteral("k1"); })},
     property([](auto& p) {
         p.id = typedRowsId(14);
         p.portfolioId = typedRowsOtherPortfolio;
         p.sourceListingKey = QStringLiteral("k1");
     }),
     accepted},
    {"AnotherListingWithoutKey", {}, property([](auto&) {}), accepted},
    {"MembershipEndingAtItsStart",
     {},
     membership([](auto& m) { m.effectiveTo = typedRowsInstant; }),
     refused},
    {"MembershipEndingAMillisecondLater",
     {},
     membership([](auto& m) { m.effectiveTo = QStringLiteral("2025-03-01T10:00:00.001Z"); }),
     accepted},
    {"SecondCurrentMembership",
     {membership([](auto&) {})},
     membership([](auto& m) { m.id = typedRowsId(51); }),
     refused},
    {"CurrentMembershipAfterTheFirstClosed",
     {membership([](auto&) {}), statement("UPDATE property_group_memberships SET effective_to = "
                                          "'2025-03-01T11:00:00.000Z'")},
     membership([](auto& m) {
         m.id = typedRowsId(51);
         m.effectiveFrom = twoHourLater;
     }),
     accepted},
    {"MembershipInAnotherPortfolio",
     {},
     membership([](auto& m) { m.propertyId = foreignListing; }),
     "membership_target_invalid"},
};

const ScopeTablesCase activeScopeCases[] = {
    {"PortfolioScope", {}, scope([](auto&) {}), accepted},
    {"PortfolioScopeWithTarget", {}, scope([](auto& s) { s.targetId = listingA; }), refused},
    {"PropertyScope",
     {},
     scope([](auto& s) {
         s.scopeKind = QStringLiteral("property");
         s.targetId = listingA;
     }),
     accepted},
    {"PropertyScopeWithSelection",
     {},
     scope([](auto& s) {
         s.scopeKind = QStringLiteral("property");
         s.targetId = listingA;
         s.selectedPropertyIdsJson = QStringLiteral("[\"%1\"]").arg(listingA);
     }),
     refused},
    {"SelectionWithoutMembers",
     {},
     scope([](auto& s) { s.scopeKind = QStringLiteral("selectedProperties"); }),
     refused},
    {"SelectionOf4096",
     {},
     scope([](auto& s) {
         s.scopeKind = QStringLiteral("selectedProperties");
         s.selectedPropertyIdsJson = u'[' + scopeTablesText(4094) + u']';
     }),
     accepted},
    {"SelectionOf4097",
     {},
     scope([](auto& s) {
         s.scopeKind = QStringLiteral("selectedProperties");
         s.selectedPropertyIdsJson = u'[' + scopeTablesText(4095) + u']';
     }),
     refused},
    {"UnknownFallback",
     {},
     scope([](auto& s) { s.fallbackReason = QStringLiteral("deleted"); }),
     refused},
    {"ArchivedTargetFallback",
     {},
     scope([](auto& s) { s.fallbackReason = QStringLiteral("archivedTarget"); }),
     accepted},
};

const ScopeTablesCase configurationCases[] = {
    {"RentedAreaAboveTotal",
     {},
     useProfile([](auto& u) { u.rentalAreaMilliunits = std::int64_t{100001}; }),
     refused},
    {"RentedAreaEqualsTotal",
     {},
     useProfile([](auto& u) { u.rentalAreaMilliunits = std::int64_t{100000}; }),
     accepted},
    {"NoAreaAtAll",
     {},
     useProfile([](auto& u) {
         u.totalAreaMilliunits = std::int64_t{0};
         u.rentalAreaMilliunits = std::int64_t{0};
     }),
     accepted},
    {"ShareOf10001",
     {},
     useProfile([](auto& u) {
         u.optionalPercentageBasisPoints = std::int64_t{10001};
         u.percentageProvenance = QStringLiteral("userCustom");
     }),
     refused},
    {"ShareOf0",
     {},
     useProfile([](auto& u) {
         u.optionalPercentageBasisPoints = std::int64_t{0};
         u.percentageProvenance = QStringLiteral("professional");
     }),
     accepted},
    {"ShareOf10000",
     {},
     useProfile([](auto& u) {
         u.optionalPercentageBasisPoints = std::int64_t{10000};
         u.percentageProvenance = QStringLiteral("userCustom");
     }),
     accepted},
    {"ShareOfAnUnknownProvenance",
     {},
     useProfile([](auto& u) {
         u.optionalPercentageBasisPoints = std::int64_t{5000};
         u.percentageProvenance = QStringLiteral("owner");
     }),
     refused},
    {"ProvenanceWithoutShare",
     {},
     useProfile([](auto& u) { u.percentageProvenance = QStringLiteral("userCustom"); }),
     refused},
    {"StartOnFebruary30",
     {},
     useProfile([](auto& u) { u.effectiveFrom = QStringLiteral("2024-02-30"); }),
     refused},
    {"StartWithoutLeadingZero",
     {},
     useProfile([](auto& u) { u.effectiveFrom = QStringLiteral("2024-2-01"); }),
     refused},
    {"StartOnTheFirstDay",
     {},
     useProfile([](auto& u) { u.effectiveFrom = QStringLiteral("0001-01-01"); }),
     accepted},
    {"EndOnTheStart",
     {},
     useProfile([](auto& u) { u.effectiveTo = QStringLiteral("2024-01-01"); }),
     refused},
    {"ProfileTouchingThePrevious",
     {useProfile([](auto& u) { u.effectiveTo = QStringLiteral("2024-07-01"); })},
     useProfile([](auto& u) {
         u.id = typedRowsId(61);
         u.effectiveFrom = QStringLiteral("2024-07-01");
     }),
     accepted},
    {"ProfileStartingADayEarly",
     {useProfile([](auto& u) { u.effectiveTo = QStringLiteral("2024-07-01"); })},
     useProfile([](auto& u) {
         u.id = typedRowsId(61);
         u.effectiveFrom = QStringLiteral("2024-06-30");
     }),
     "property_use_interval_overlap"},
    {"WeekendOfNoDay", {}, weekend([](auto& w) { w.weekendDaysMask = std::int64_t{0}; }), refused},
    {"WeekendBeyondSunday",
     {},
     weekend([](auto& w) { w.weekendDaysMask = std::int64_t{128}; }),
     refused},
    {"SaturdayAndSunday", {}, weekend([](auto&) {}), accepted},
    {"EveryDay", {}, weekend([](auto& w) { w.weekendDaysMask = std::int64_t{127}; }), accepted},
    {"BuiltInKeyMarkedCustom", {}, platform([](auto& p) { p.isCustom = true; }), refused},
    {"CustomKey",
     {},
     platform([](auto& p) { customKey(p, customKeyText, QStringLiteral("Lake Cabins")); }),
     accepted},
    {"UpperCaseCustomKey",
     {},
     platform([](auto& p) { customKey(p, customKeyText.toUpper(), QStringLiteral("Lake")); }),
     refused},
    {"CustomKeyOf42",
     {},
     platform([](auto& p) { customKey(p, customKeyText.chopped(1), QStringLiteral("Lake")); }),
     refused},
    {"LabelWithLeadingSpace",
     {},
     platform([](auto& p) { p.displayLabel = QStringLiteral(" Airbnb"); }),
     refused},
    {"LabelWithTrailingSpace",
     {},
     platform([](auto& p) { p.displayLabel = QStringLiteral("Airbnb "); }),
     refused},
    {"LabelWithTwoSpaces",
     {},
     platform([](auto& p) { p.displayLabel = QStringLiteral("Air  bnb"); }),
     refused},
    {"LabelWithTab",
     {},
     platform([](auto& p) { p.displayLabel = QStringLiteral("Air\tbnb"); }),
     refused},
    {"LabelWithMarkAfterSpace",
     {},
     platform([](auto& p) { p.displayLabel = QStringLiteral("Air \u0301bnb"); }),
     "property_listing_platform_label_invalid"},
    {"LabelWithSelectorAfterSpace",
     {},
     platform([](auto& p) { p.displayLabel = QStringLiteral("Air \uFE0Fbnb"); }),
     "property_listing_platform_label_invalid"},
    {"LabelWithSelectorAfterMark",
     {},
     platform([](auto& p) { p.displayLabel = QStringLiteral("Cafe\u0301\uFE0F"); }),
     "property_listing_platform_label_invalid"},
    {"LabelWithJoinerBetweenLetters",
     {},
     platform([](auto& p) { p.displayLabel = QStringLiteral("Air\u200Dbnb"); }),
     "property_listing_platform_label_invalid"},
    {"LabelOfTwoJoinedEmoji",
     {},
     platform([](auto& p) {
         customKey(p, customKeyText, QStringLiteral("\U0001F469\u200D\U0001F4BB"));
     }),
     accepted},
    {"SecondCurrentEntryOfAPlatform",
     {platform([](auto&) {})},
     platform([](auto& p) { p.id = typedRowsId(82); }),
     refused},
    {"PlatformAgainAfterArchiving",
     {platform([](auto&) {}),
      statement("UPDATE property_listing_platforms SET version = 2, archived_at = "
                "'2025-03-01T11:00:00.000Z'")},
     platform([](auto& p) { p.id = typedRowsId(82); }),
     accepted},
    {"CustomLabelsDifferingInCase",
     {platform([](auto& p) { customKey(p, customKeyText, QStringLiteral("Lake Cabins")); })},
     platform([](auto& p) {
         p.id = typedRowsId(82);
         customKey(p, QStringLiteral("custom:") + typedRowsId(83), QStringLiteral("LAKE cabins"));
     }),
     refused},
    {"SameCustomLabelOnTwoListings",
     {property([](auto&) {}),
      platform([](auto& p) { customKey(p, customKeyText, QStringLiteral("Lake Cabins")); })},
     platform([](auto& p) {
         p.id = typedRowsId(82);
         p.propertyId = typedRowsId(11);
         customKey(p, QStringLiteral("custom:") + typedRowsId(83), QStringLiteral("LAKE cabins"));
     }),
     accepted},
    {"PlatformOfAListingOfAnotherPortfolio",
     {},
     platform([](auto& p) { p.propertyId = foreignListing; }),
     refused},
};

class ScopePropertyTablesCase : public testing::TypedRowsTest,
                                public ::testing::WithParamInterface<ScopeTablesCase> {
protected:
    void SetUp() override {
        TypedRowsTest::SetUp();
        PropertyScopeRowsCompanion::Slots foreign = propertySlots(foreignListing);
        foreign.portfolioId = typedRowsOtherPortfolio;
        written(insertCompanion(db, PropertyScopeRowsCompanion(propertySlots(listingA))));
        written(insertCompanion(db, PropertyScopeRowsCompanion(foreign)));
        written(insertCompanion(
            db, PropertyGroupScopeRowsCompanion::insert(groupG, typedRowsPortfolio, "Coast",
                                                        typedRowsInstant, typedRowsInstant)));
    }
};

TEST_P(ScopePropertyTablesCase, IsAcceptedOrRefusedByTheSchema) {
    const ScopeTablesCase& c = GetParam();
    for (const Write& write : c.setup) {
        written(write(db));
        if (HasFatalFailure()) {
            return;
        }
    }
    const auto result = c.subject(db);
    if (QByteArrayView(c.outcome).isEmpty()) {
        EXPECT_TRUE(result.has_value()) << testing::describe(result.error());
        return;
    }
    ASSERT_FALSE(result.has_value()) << "accepted";
    const auto* error = std::get_if<sqlite::SqliteError>(&result.error());
    ASSERT_NE(error, nullptr) << testing::describe(result.error());
    EXPECT_TRUE(error->isConstraint()) << error->toString().toStdString();
    if (QByteArrayView(c.outcome) != QByteArrayView(refused)) {
        EXPECT_TRUE(error->isTriggerAbort());
        EXPECT_EQ(error->message(), QString::fromLatin1(c.outcome));
    }
}

std::string scopeTablesCaseName(const ::testing::TestParamInfo<ScopeTablesCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(ListingsAndGroups, ScopePropertyTablesCase,
                         ::testing::ValuesIn(listingAndGroupCases), scopeTablesCaseName);
INSTANTIATE_TEST_SUITE_P(ActiveScope, ScopePropertyTablesCase,
                         ::testing::ValuesIn(activeScopeCases), scopeTablesCaseName);
INSTANTIATE_TEST_SUITE_P(Configuration, ScopePropertyTablesCase,
                         ::testing::ValuesIn(configurationCases), scopeTablesCaseName);

}  // namespace
}  // namespace corvel::data::scope_property_tables_cases
