#include "corvel_data/database/built_in_expense_category_seed.h"

#include "corvel_base/json/json.h"

#include <QStringList>

#include <algorithm>

namespace corvel::data {

using domain::BuiltInExpenseCategory;
using domain::ExpenseTreatmentKind;
using domain::ReceiptExpectation;

QString BuiltInExpenseCategorySeed::allowedTreatmentsJson() const {
    QStringList names;
    for (ExpenseTreatmentKind kind : allowedTreatments) {
        names << base::enumText(kind);
    }
    std::sort(names.begin(), names.end());
    base::JsonArray array;
    for (const QString& name : names) {
        array.append(base::JsonValue(name));
    }
    return QString::fromUtf8(base::writeCompactJson(base::JsonValue(array)));
}

const QList<BuiltInExpenseCategorySeed>& builtInExpenseCategorySeeds() {
    using C = BuiltInExpenseCategory;
    using T = ExpenseTreatmentKind;
    constexpr auto expected = ReceiptExpectation::expected;
    constexpr auto optional = ReceiptExpectation::optional;
    const QString recommended = QStringLiteral("recommended");
    const QString statement = QStringLiteral("statement_or_receipt");
    const QString operatingCode = QStringLiteral("operating_expense");
    const QString reviewCode = QStringLiteral("unknown_review_required");
    const QString capitalCode = QStringLiteral("capital_asset_review");
    static const QList<BuiltInExpenseCategorySeed> seeds{
        {C::cleaning, expected, recommended, operatingCode, {T::operating}},
        {C::supplies, expected, recommended, operatingCode, {T::operating}},
        {C::repairs, expected, recommended, reviewCode, {T::unreviewed}},
        {C::maintenance, expected, recommended, operatingCode, {T::operating}},
        {C::electricity, expected, statement, operatingCode, {T::operating}},
        {C::waterSewer, expected, statement, operatingCode, {T::operating}},
        {C::gasHeating, expected, statement, operatingCode, {T::operating}},
        {C::internet, expected, statement, operatingCode, {T::operating}},
        {C::waste, expected, statement, operatingCode, {T::operating}},
        {C::television, expected, statement, operatingCode, {T::operating}},
        {C::utilityBundle, expected, statement, operatingCode, {T::operating}},
        {C::insurance, expected, statement, reviewCode, {T::unreviewed}},
        {C::propertyTax, expected, statement, reviewCode, {T::unreviewed}},
        {C::mortgageInterest,
         expected,
         statement,
         QStringLiteral("financing_interest"),
         {T::financingInterest}},
        {C::mortgagePrincipal,
         expected,
         statement,
         QStringLiteral("mortgage_principal"),
         {T::financingPrincipal}},
        {C::platformFees,
         optional,
         QStringLiteral("source_record_acceptable"),
         QStringLiteral("platform_fee"),
         {T::operating}},
        {C::hoaDues, expected, statement, reviewCode, {T::unreviewed}},
        {C::professionalServices, expected, recommended, operatingCode, {T::operating}},
        {C::licensesPermits, expected, recommended, reviewCode, {T::unreviewed}},
        {C::advertising, expected, recommended, operatingCode, {T::operating}},
        {C::lawnLandscaping, expected, recommended, operatingCode, {T::operating}},
        {C::pestControl, expected, recommended, operatingCode, {T::operating}},
        {C::furnitureEquipmentReview,
         expected,
         QStringLiteral("required_for_readiness"),
         capitalCode,
         {T::capitalReview}},
        {C::capitalImprovementReview,
         expected,
         QStringLiteral("required_for_readiness"),
         capitalCode,
         {T::capitalReview}},
        {C::travelMileageReview,
         expected,
         QStringLiteral("supporting_record_recommended"),
         reviewCode,
         {T::unreviewed}},
        {C::ownerPersonal,
         optional,
         QStringLiteral("optional"),
         QStringLiteral("personal_nonbusiness"),
         {T::personalSharedUseReview}},
        {C::otherReviewRequired, expected, recommended, reviewCode, {T::unreviewed}},
    };
    return seeds;
}

}  // namespace corvel::data
