#include "corvel_domain/core/contracts/persistence/rental_use_engine_result.h"

#include "corvel_base/json/json.h"
#include "corvel_domain/core/types/enum_names.h"

namespace corvel::domain {

namespace {

constexpr EnumTexts<RentalUseFailureCode, 10> codeTexts{{
    {RentalUseFailureCode::malformedStableId, "malformed_stable_id"},
    {RentalUseFailureCode::invalidProfile, "invalid_profile"},
    {RentalUseFailureCode::duplicateProfile, "duplicate_profile"},
    {RentalUseFailureCode::propertyMismatch, "property_mismatch"},
    {RentalUseFailureCode::calculationVersionMismatch, "calculation_version_mismatch"},
    {RentalUseFailureCode::invalidStayInput, "invalid_stay_input"},
    {RentalUseFailureCode::duplicateStayConflict, "duplicate_stay_conflict"},
    {RentalUseFailureCode::timeZoneMismatch, "time_zone_mismatch"},
    {RentalUseFailureCode::invalidOverride, "invalid_override"},
    {RentalUseFailureCode::overrideOutOfRange, "override_out_of_range"},
}};

}  // namespace

QString rentalUseFailureCodeText(RentalUseFailureCode code) {
    return enumText(codeTexts, code);
}

std::optional<RentalUseFailureCode> rentalUseFailureCodeFromText(QStringView text) {
    return enumFromText(codeTexts, text);
}

corvel::base::JsonObject RentalUseEngineFailure::toJson() const {
    corvel::base::JsonArray safeIds;
    safeIds.reserve(safeIds_.size());
    for (const QString& id : safeIds_) {
        safeIds.append(corvel::base::JsonValue(id));
    }
    corvel::base::JsonObject json;
    json.insert(QStringLiteral("code"), rentalUseFailureCodeText(code_));
    json.insert(QStringLiteral("operation"), operation_);
    json.insert(QStringLiteral("safe_ids"), std::move(safeIds));
    return json;
}

}  // namespace corvel::domain
