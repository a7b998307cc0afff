#include "corvel_engine/rounding/apportionment_share.h"

#include "corvel_engine/scalars/scalar_bounds.h"

namespace corvel::engine {

base::JsonObject ApportionmentShare::toJson() const {
    return base::JsonObject{
        {QStringLiteral("stable_id"), stableId_},
        {QStringLiteral("position"), position_},
        {QStringLiteral("weight"), toDecimalText(weight_)},
        {QStringLiteral("exact_quota"),
         base::JsonObject{
             {QStringLiteral("numerator"), toDecimalText(quotaNumerator_)},
             {QStringLiteral("denominator"), toDecimalText(quotaDenominator_)},
         }},
        {QStringLiteral("floor_magnitude_minor_units"), toDecimalText(floorMagnitudeMinorUnits_)},
        {QStringLiteral("fractional_remainder_numerator"),
         toDecimalText(fractionalRemainderNumerator_)},
        {QStringLiteral("received_remainder_unit"), receivedRemainderUnit_},
        {QStringLiteral("signed_share_minor_units"), QString::number(share_.minorUnits())},
    };
}

bool operator==(const ApportionmentShare& a, const ApportionmentShare& b) {
    return a.stableId_ == b.stableId_ && a.position_ == b.position_ && a.weight_ == b.weight_ &&
           a.quotaNumerator_ == b.quotaNumerator_ && a.quotaDenominator_ == b.quotaDenominator_ &&
           a.floorMagnitudeMinorUnits_ == b.floorMagnitudeMinorUnits_ &&
           a.fractionalRemainderNumerator_ == b.fractionalRemainderNumerator_ &&
           a.receivedRemainderUnit_ == b.receivedRemainderUnit_ && a.share_ == b.share_;
}

}  // namespace corvel::engine
