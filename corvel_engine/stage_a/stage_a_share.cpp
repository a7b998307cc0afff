#include "corvel_engine/stage_a/stage_a_share.h"

#include "corvel_engine/scalars/scalar_bounds.h"

namespace corvel::engine {

base::JsonObject StageAShare::toJson() const {
    return base::JsonObject{
        {QStringLiteral("allocation_line_id"), allocationLineId_},
        {QStringLiteral("property_id"), propertyId_},
        {QStringLiteral("position"), position_},
        {QStringLiteral("final_share"), finalShare_.toJson()},
        {QStringLiteral("entered_weight"),
         enteredWeight_ ? base::JsonValue(toDecimalText(*enteredWeight_)) : base::JsonValue()},
        {QStringLiteral("entered_percentage"),
         enteredPercentage_ ? base::JsonValue(enteredPercentage_->toJson()) : base::JsonValue()},
        {QStringLiteral("entered_fixed_amount"),
         enteredFixedAmount_ ? base::JsonValue(enteredFixedAmount_->toJson()) : base::JsonValue()},
        {QStringLiteral("exact_quota"),
         base::JsonObject{
             {QStringLiteral("numerator"), toDecimalText(exactQuotaNumerator_)},
             {QStringLiteral("denominator"), toDecimalText(exactQuotaDenominator_)},
         }},
        {QStringLiteral("floor_magnitude_minor_units"), toDecimalText(floorMagnitudeMinorUnits_)},
        {QStringLiteral("fractional_remainder_numerator"),
         toDecimalText(fractionalRemainderNumerator_)},
        {QStringLiteral("received_remainder_unit"), receivedRemainderUnit_},
        {QStringLiteral("trace"), trace_.toJson()},
    };
}

}  // namespace corvel::engine
