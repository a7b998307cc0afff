#include "corvel_domain/mortgage/mortgage_rental_use_basis.h"

namespace corvel::domain {

using namespace record_json;

base::JsonObject MortgageRentalUseBasis::toJson() const {
    return base::JsonObject{
        {QStringLiteral("component_key"), componentKey},
        {QStringLiteral("service_start"), serviceStart.text()},
        {QStringLiteral("service_end"), serviceEnd.text()},
        {QStringLiteral("method"), base::enumText(method)},
        {QStringLiteral("ratio_numerator"), ratioNumerator},
        {QStringLiteral("ratio_denominator"), ratioDenominator},
        {QStringLiteral("source_amount_minor"), decimalText(sourceAmountMinor)},
        {QStringLiteral("currency_code"), currencyCode},
        {QStringLiteral("allocated_minor"), decimalText(allocatedMinor)},
        {QStringLiteral("dependency_fingerprint"), dependencyFingerprint},
        {QStringLiteral("provenance"), provenance},
        {QStringLiteral("reviewed_at"), reviewedAt.toCanonicalText()},
        {QStringLiteral("profile_id"), orNull(profileId)},
    };
}

Read<MortgageRentalUseBasis> MortgageRentalUseBasis::fromJson(const base::JsonObject& json) {
    CORVEL_READ(component, requireText(json, QStringLiteral("component_key")));
    CORVEL_READ(start, requireDate(json, QStringLiteral("service_start")));
    CORVEL_READ(end, requireDate(json, QStringLiteral("service_end")));
    CORVEL_READ(method, requireEnum<MortgageRentalUseMethod>(json, QStringLiteral("method")));
    CORVEL_READ(numerator, requireText(json, QStringLiteral("ratio_numerator")));
    CORVEL_READ(denominator, requireText(json, QStringLiteral("ratio_denominator")));
    CORVEL_READ(source, requireDecimalText(json, QStringLiteral("source_amount_minor")));
    CORVEL_READ(currency, requireText(json, QStringLiteral("currency_code")));
    CORVEL_READ(allocated, requireDecimalText(json, QStringLiteral("allocated_minor")));
    CORVEL_READ(dependency, requireText(json, QStringLiteral("dependency_fingerprint")));
    CORVEL_READ(provenance, requireText(json, QStringLiteral("provenance")));
    CORVEL_READ(reviewedAt, requireInstant(json, QStringLiteral("reviewed_at")));
    CORVEL_READ(profile, optionalId(json, QStringLiteral("profile_id")));
    return MortgageRentalUseBasis{std::move(component),
                                  std::move(start),
                                  std::move(end),
                                  method,
                                  std::move(numerator),
                                  std::move(denominator),
                                  source,
                                  allocated,
                                  std::move(currency),
                                  std::move(dependency),
                                  std::move(provenance),
                                  reviewedAt,
                                  std::move(profile)};
}

}  // namespace corvel::domain
