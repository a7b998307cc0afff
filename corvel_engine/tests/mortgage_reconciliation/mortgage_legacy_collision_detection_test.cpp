#include "corvel_engine/mortgage_reconciliation/mortgage_legacy_collision_detection.h"

#include "corvel_engine/tests/mortgage_reconciliation/mortgage_reporting_fixtures.h"

#include "corvel_domain/tests/buildings/building_fixtures.h"

#include <gtest/gtest.h>

#include <functional>

using namespace corvel;
using namespace corvel::engine;
using namespace corvel::engine::mortgage_fixtures;
namespace dom = corvel::domain;
using Category = dom::MortgageCostCategory;

namespace {

const dom::DomainId legacyP1 = mortgageId(21);
const dom::DomainId legacyP2 = mortgageId(22);
const dom::DomainId legacyP3 = mortgageId(23);
const dom::DomainId legacyO1 = mortgageId(60);
const dom::DomainId legacyO2 = mortgageId(61);

struct LegacyExpense {
    int idNumber = 80;
    const char* date = "2024-06-01";
    std::optional<dom::EffectiveDatePeriod> servicePeriod = {};
    QString currency = QStringLiteral("USD");
    dom::ExpenseReviewState review = dom::ExpenseReviewState::confirmed;
    dom::ExpenseTreatmentKind treatment = dom::ExpenseTreatmentKind::operating;
    dom::ExpenseTargetSnapshot target = dom::ExpenseTargetSnapshot::property(legacyP1);
    bool archived = false;
};

dom::ExpenseRecord legacyExpense(const LegacyExpense& e) {
    const dom::Instant at = dom::fixtures::instant("2024-06-02T10:00:00.000Z");
    return dom::ExpenseRecord{
        .id = mortgageId(e.idNumber),
        .portfolioId = mortgageId(3),
        .categoryId = mortgageId(70),
        .utilityServiceIds = {},
        .utilityBillNumber = {},
        .receiptSelectionJson = {},
        .expenseDate = mortgageDay(e.date),
        .paidInFullDate = {},
        .servicePeriod = e.servicePeriod,
        .originalAmountMinor = 12'000,
        .originalCurrencyCode = e.currency,
        .sourceKind = dom::ExpenseSourceKind::manual,
        .sourceKey = {},
        .sourceFingerprint = {},
        .importLinkKey = {},
        .vendorLabel = {},
        .currentContactName = {},
        .notes = {},
        .receiptExpectation = dom::ReceiptExpectation::optional,
        .reviewState = e.review,
        .treatmentKind = e.treatment,
        .target = e.target,
        .allocationState = dom::ExpenseAllocationState::notRequired,
        .authorityRevision = 1,
        .createdAt = at,
        .updatedAt = at,
        .archivedAt = e.archived ? std::optional(at) : std::nullopt,
    };
}

MortgageLegacyExpenseCandidate legacyCandidate(
    const LegacyExpense& e = {},
    std::optional<QString> builtInKey = QStringLiteral("property_tax")) {
    return mortgageLegacyCandidate({}, builtInKey, legacyExpense(e), {legacyP1});
}

MortgageReportingKey legacyKey(Category category = Category::propertyTax,
                               const dom::DomainId& obligation = legacyO1,
                               const QString& currency = QStringLiteral("USD")) {
    return MortgageReportingKey(legacyP1, category, currency, obligation);
}

dom::MortgageCategoryAmount legacyAmount(
    Category category = Category::propertyTax, const dom::DomainId& obligation = legacyO1,
    const char* start = "2024-01-01", const char* end = "2024-12-31",
    dom::MortgageAmountEvidence evidence = dom::MortgageAmountEvidence::reportedCost,
    bool noCostReviewed = false) {
    dom::MortgageCategoryAmountOptions options;
    options.noCostPeriodReviewed = noCostReviewed;
    return dom::MortgageCategoryAmount(120'000, category, mortgageDay(end), mortgageDay(start),
                                       evidence, obligation, QStringLiteral("document"), options);
}

struct LegacyRecord {
    dom::MortgageRecordKind kind = dom::MortgageRecordKind::annualDocument;
    int revision = 2;
    dom::MortgageRecordState state = dom::MortgageRecordState::active;
    bool available = true;
    std::optional<dom::DomainId> propertyId = legacyP1;
    QString currency = QStringLiteral("USD");
    std::optional<dom::DomainId> obligationId = {};
    QList<dom::MortgageCategoryAmount> categories = {legacyAmount()};
};

dom::MortgageRecord legacyRecord(const LegacyRecord& r = {}) {
    dom::MortgageRecordInputFields fields;
    fields.kind = r.kind;
    fields.propertyId = r.propertyId;
    fields.buildingGroupId = r.propertyId ? std::nullopt : std::optional(mortgageId(2));
    fields.currencyCode = r.currency;
    fields.obligationId = r.obligationId;
    fields.categories = r.categories;
    const dom::Instant at = dom::fixtures::instant("2025-01-10T10:00:00.000Z");
    return dom::MortgageRecord{mortgageId(40),
                               mortgageId(3),
                               r.revision,
                               r.state,
                               dom::MortgageRecordInput(fields),
                               at,
                               at,
                               r.available};
}

dom::MortgageConfirmationRecord legacyConfirmation(
    dom::MortgageCategoryAmount amount = legacyAmount(), int sourceRevision = 2,
    bool current = true) {
    return {mortgageId(50),
            mortgageId(40),
            sourceRevision,
            std::move(amount),
            dom::fixtures::instant("2025-01-11T10:00:00.000Z"),
            current,
            {}};
}

MortgageReportingGroup legacyGroup(MortgageReportingKey key,
                                   QList<MortgageReportingPiece> pieces = {}) {
    return {std::move(key),
            MortgageReportingStatus::provisional,
            std::nullopt,
            std::nullopt,
            std::nullopt,
            std::nullopt,
            false,
            std::move(pieces),
            {},
            {},
            {}};
}

const MortgageReportingPeriod legacyYear = mortgagePeriod("2024-01-01", "2024-12-31");

TEST(MortgageLegacyCollisionTest, CandidateListingsFollowTheExpenseTarget) {
    const QList<dom::DomainId> none;
    const QSet<dom::DomainId> scope{legacyP3};
    const auto listings = [&](dom::ExpenseTargetSnapshot target,
                              const QList<dom::DomainId>& allocated) {
        LegacyExpense e;
        e.target = std::move(target);
        return mortgageLegacyCandidate(allocated, std::nullopt, legacyExpense(e), scope)
            .propertyIds();
    };
    using Target = dom::ExpenseTargetSnapshot;
    EXPECT_EQ(listings(Target::property(legacyP1), {legacyP2}), QSet{legacyP1});
    EXPECT_EQ(listings(Target::selectedProperties({legacyP2, legacyP1}), none),
              (QSet{legacyP1, legacyP2}));
    EXPECT_EQ(listings(Target::portfolio(), none), scope);
    EXPECT_EQ(listings(Target::portfolio(), {legacyP1, legacyP2, legacyP1}),
              (QSet{legacyP1, legacyP2}));
    EXPECT_EQ(listings(Target::propertyGroup(mortgageId(9)), none), scope);
    EXPECT_EQ(listings(Target::propertyGroup(mortgageId(9)), {legacyP2}), QSet{legacyP2});
}

TEST(MortgageLegacyCollisionTest, CategoriesMatchByExactBuiltInKeyOrInterestTreatment) {
    struct Case {
        std::optional<QString> builtInKey;
        dom::ExpenseTreatmentKind treatment;
        QList<Category> matched;
    };
    using T = dom::ExpenseTreatmentKind;
    const Case cases[]{
        {QStringLiteral("insurance"),
         T::operating,
         {Category::propertyInsurance, Category::mortgageInsurance}},
        {QStringLiteral("mortgage_interest"), T::operating, {Category::interest}},
        {QStringLiteral("property_tax"), T::operating, {Category::propertyTax}},
        {std::nullopt, T::financingInterest, {Category::interest}},
        {QStringLiteral("property_tax"),
         T::financingInterest,
         {Category::interest, Category::propertyTax}},
        {std::nullopt, T::operating, {}},
        {QStringLiteral("Insurance"), T::operating, {}},
        {QStringLiteral("utilities"), T::financingPrincipal, {}},
    };
    for (const Case& c : cases) {
        LegacyExpense e;
        e.treatment = c.treatment;
        const MortgageLegacyExpenseCandidate candidate = legacyCandidate(e, c.builtInKey);
        for (Category category : {Category::interest, Category::propertyTax,
                                  Category::propertyInsurance, Category::mortgageInsurance}) {
            EXPECT_EQ(candidate.matchesCategory(category), c.matched.contains(category))
                << c.builtInKey.value_or(QStringLiteral("-")).toStdString() << " "
                << static_cast<int>(category);
        }
    }
}

TEST(MortgageLegacyCollisionTest, KeyMatchNeedsLiveExpenseCurrencyListingAndCategory) {
    struct Case {
        const char* name;
        std::function<void(LegacyExpense&)> change;
        MortgageReportingKey key;
        bool matches;
    };
    const Case cases[]{
        {"confirmed", [](LegacyExpense&) {}, legacyKey(), true},
        {"pending", [](LegacyExpense& e) { e.review = dom::ExpenseReviewState::pending; },
         legacyKey(), true},
        {"other obligation", [](LegacyExpense&) {}, legacyKey(Category::propertyTax, legacyO2),
         true},
        {"rejected", [](LegacyExpense& e) { e.review = dom::ExpenseReviewState::rejected; },
         legacyKey(), false},
        {"archived", [](LegacyExpense& e) { e.archived = true; }, legacyKey(), false},
        {"lower-case currency", [](LegacyExpense& e) { e.currency = QStringLiteral("usd"); },
         legacyKey(), false},
        {"other listing",
         [](LegacyExpense& e) { e.target = dom::ExpenseTargetSnapshot::property(legacyP2); },
         legacyKey(), false},
        {"other category", [](LegacyExpense&) {}, legacyKey(Category::propertyInsurance), false},
    };
    for (const Case& c : cases) {
        LegacyExpense e;
        c.change(e);
        EXPECT_EQ(legacyCandidate(e).matchesKey(c.key), c.matches) << c.name;
    }
}

TEST(MortgageLegacyCollisionTest, ServicePeriodIsHalfOpenAgainstTheInclusivePeriod) {
    struct Case {
        const char* date;
        std::optional<dom::EffectiveDatePeriod> service;
        bool overlaps;
    };
    const auto service = [](const char* start, std::optional<const char*> endExclusive) {
        return dom::EffectiveDatePeriod(
            mortgageDay(start),
            endExclusive ? std::optional(mortgageDay(*endExclusive)) : std::nullopt);
    };
    const Case cases[]{
        {"2024-12-31", std::nullopt, true},
        {"2025-01-01", std::nullopt, false},
        {"2023-12-31", std::nullopt, false},
        {"2025-03-01", service("2023-12-01", "2024-01-01"), false},
        {"2025-03-01", service("2023-12-01", "2024-01-02"), true},
        {"2023-01-01", service("2024-12-31", std::nullopt), true},
        {"2023-01-01", service("2025-01-01", std::nullopt), false},
        {"2024-06-01", service("2025-01-01", "2025-02-01"), false},
    };
    for (const Case& c : cases) {
        LegacyExpense e;
        e.date = c.date;
        e.servicePeriod = c.service;
        EXPECT_EQ(legacyCandidate(e).overlapsPeriod(legacyYear), c.overlaps) << c.date;
    }
}

TEST(MortgageLegacyCollisionTest, CountedYearlyAmountsCollideWithMatchingExpenses) {
    const auto collisions = detectMortgageLegacyCollisions(
        {legacyCandidate()}, {legacyConfirmation()}, legacyYear, {legacyRecord()});
    ASSERT_TRUE(collisions.has_value());
    EXPECT_EQ(*collisions, (QList<MortgageLegacyCollision>{{legacyKey(), mortgageId(80)}}));

    // A reviewed no-cost span counts though its evidence is only an estimate.
    const auto noCost = detectMortgageLegacyCollisions(
        {legacyCandidate()},
        {legacyConfirmation(legacyAmount(Category::propertyTax, legacyO1, "2024-01-01",
                                         "2024-12-31", dom::MortgageAmountEvidence::estimate,
                                         true))},
        legacyYear, {legacyRecord()});
    EXPECT_EQ(noCost->size(), 1);
}

TEST(MortgageLegacyCollisionTest, UncountedConfirmationsCollideWithNothing) {
    using Evidence = dom::MortgageAmountEvidence;
    struct Case {
        const char* name;
        dom::MortgageConfirmationRecord confirmation;
        QList<dom::MortgageRecord> records;
    };
    const Case cases[]{
        {"superseded", legacyConfirmation(legacyAmount(), 2, false), {legacyRecord()}},
        {"older revision", legacyConfirmation(legacyAmount(), 1), {legacyRecord()}},
        {"no record", legacyConfirmation(), {}},
        {"monthly statement",
         legacyConfirmation(),
         {legacyRecord({.kind = dom::MortgageRecordKind::monthlyStatement})}},
        {"archived",
         legacyConfirmation(),
         {legacyRecord({.state = dom::MortgageRecordState::archived})}},
        {"unavailable", legacyConfirmation(), {legacyRecord({.available = false})}},
        {"estimate",
         legacyConfirmation(legacyAmount(Category::propertyTax, legacyO1, "2024-01-01",
                                         "2024-12-31", Evidence::estimate)),
         {legacyRecord()}},
        {"coverage outside",
         legacyConfirmation(
             legacyAmount(Category::propertyTax, legacyO1, "2023-01-01", "2023-12-31")),
         {legacyRecord()}},
        // The expense date is in the period but not in the part the amount covers.
        {"expense outside coverage",
         legacyConfirmation(
             legacyAmount(Category::propertyTax, legacyO1, "2024-07-01", "2025-06-30")),
         {legacyRecord()}},
        // Uncounted confirmations of a building record do not trip its missing listing.
        {"building superseded",
         legacyConfirmation(legacyAmount(), 2, false),
         {legacyRecord({.propertyId = std::nullopt})}},
    };
    for (const Case& c : cases) {
        const auto collisions = detectMortgageLegacyCollisions(
            {legacyCandidate()}, {c.confirmation}, legacyYear, c.records);
        ASSERT_TRUE(collisions.has_value()) << c.name;
        EXPECT_TRUE(collisions->isEmpty()) << c.name;
    }
}

TEST(MortgageLegacyCollisionTest, CollisionsKeepConfirmationThenCandidateOrderUnmerged) {
    LegacyExpense second;
    second.idNumber = 81;
    second.review = dom::ExpenseReviewState::pending;
    const auto collisions = detectMortgageLegacyCollisions(
        {legacyCandidate(second), legacyCandidate()},
        {legacyConfirmation(legacyAmount(Category::propertyTax, legacyO2)),
         legacyConfirmation(legacyAmount())},
        legacyYear, {legacyRecord()});
    const MortgageReportingKey o2 = legacyKey(Category::propertyTax, legacyO2);
    EXPECT_EQ(*collisions, (QList<MortgageLegacyCollision>{{o2, mortgageId(81)},
                                                           {o2, mortgageId(80)},
                                                           {legacyKey(), mortgageId(81)},
                                                           {legacyKey(), mortgageId(80)}}));
}

TEST(MortgageLegacyCollisionTest, MalformedCountedRecordsAreRefusedWhole) {
    struct Case {
        dom::MortgageConfirmationRecord confirmation;
        dom::MortgageRecord record;
        const char* code;
    };
    const Case cases[]{
        {legacyConfirmation(
             legacyAmount(Category::propertyTax, legacyO1, "2024-12-31", "2024-01-01")),
         legacyRecord(), "mortgage_reporting_invalid_period"},
        {legacyConfirmation(), legacyRecord({.propertyId = std::nullopt}),
         "mortgage_property_projection_required"},
        {legacyConfirmation(), legacyRecord({.currency = QStringLiteral("U$D")}),
         "mortgage_reporting_invalid_currency"},
    };
    for (const Case& c : cases) {
        // The first confirmation alone would collide: nothing partial comes back.
        const auto result = detectMortgageLegacyCollisions(
            {legacyCandidate()}, {legacyConfirmation(), c.confirmation}, legacyYear, {c.record});
        ASSERT_FALSE(result.has_value()) << c.code;
        EXPECT_EQ(result.error(), QString::fromLatin1(c.code));
    }
}

TEST(MortgageLegacyCollisionTest, SubtotalIsRetainedOnlyWithoutCoveringMortgageRecords) {
    const QList<MortgageLegacyExpenseCandidate> candidates{legacyCandidate()};
    const MortgageReportingPiece piece{MortgageReportingPieceKind::actualPayment,
                                       mortgageId(40),
                                       2,
                                       1'000,
                                       std::nullopt,
                                       std::nullopt};
    EXPECT_FALSE(
        canRetainLegacySubtotal(candidates, legacyGroup(legacyKey(), {piece}), {}).value());
    EXPECT_TRUE(canRetainLegacySubtotal(candidates, legacyGroup(legacyKey()), {}).value());
    EXPECT_FALSE(canRetainLegacySubtotal({}, legacyGroup(legacyKey()), {}).value());

    struct Case {
        const char* name;
        LegacyRecord record;
        MortgageReportingKey key;
        bool retained;
    };
    const Case cases[]{
        {"amount of key", {}, legacyKey(), false},
        {"monthly record with amount of key",
         {.kind = dom::MortgageRecordKind::monthlyStatement},
         legacyKey(),
         false},
        {"other obligation", {}, legacyKey(Category::propertyTax, legacyO2), true},
        {"archived", {.state = dom::MortgageRecordState::archived}, legacyKey(), true},
        {"unavailable", {.available = false}, legacyKey(), true},
        {"other listing", {.propertyId = legacyP2}, legacyKey(), true},
        {"other currency", {.currency = QStringLiteral("EUR")}, legacyKey(), true},
        {"loan of interest key",
         {.kind = dom::MortgageRecordKind::monthlyStatement,
          .obligationId = legacyO1,
          .categories = {}},
         legacyKey(Category::interest),
         false},
        {"loan of tax key",
         {.kind = dom::MortgageRecordKind::monthlyStatement,
          .obligationId = legacyO1,
          .categories = {}},
         legacyKey(),
         true},
        {"archived building",
         {.state = dom::MortgageRecordState::archived, .propertyId = std::nullopt},
         legacyKey(),
         true},
    };
    for (const Case& c : cases) {
        LegacyExpense interest;
        interest.idNumber = 82;
        interest.treatment = dom::ExpenseTreatmentKind::financingInterest;
        const auto retained =
            canRetainLegacySubtotal({legacyCandidate(), legacyCandidate(interest)},
                                    legacyGroup(c.key), {legacyRecord(c.record)});
        ASSERT_TRUE(retained.has_value()) << c.name;
        EXPECT_EQ(*retained, c.retained) << c.name;
    }

    const auto building = canRetainLegacySubtotal(candidates, legacyGroup(legacyKey()),
                                                  {legacyRecord({.propertyId = std::nullopt})});
    EXPECT_EQ(building.error(), QStringLiteral("mortgage_property_projection_required"));
}

}  // namespace
