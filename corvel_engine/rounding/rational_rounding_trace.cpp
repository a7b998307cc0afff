#include "corvel_engine/rounding/rational_rounding_trace.h"

#include "corvel_engine/scalars/scalar_bounds.h"

namespace corvel::engine {

base::JsonObject RationalRoundingTrace::toJson() const {
    return base::JsonObject{
        {QStringLiteral("exact_product_numerator"), toDecimalText(exactProductNumerator_)},
        {QStringLiteral("denominator"), toDecimalText(denominator_)},
        {QStringLiteral("truncated_quotient"), toDecimalText(truncatedQuotient_)},
        {QStringLiteral("signed_remainder"), toDecimalText(signedRemainder_)},
        {QStringLiteral("rounding_increment"), toDecimalText(roundingIncrement_)},
        {QStringLiteral("rounding_direction"), base::enumText(roundingDirection_)},
    };
}

bool operator==(const RationalRoundingTrace& a, const RationalRoundingTrace& b) {
    return a.exactProductNumerator_ == b.exactProductNumerator_ &&
           a.denominator_ == b.denominator_ && a.truncatedQuotient_ == b.truncatedQuotient_ &&
           a.signedRemainder_ == b.signedRemainder_ &&
           a.roundingIncrement_ == b.roundingIncrement_ &&
           a.roundingDirection_ == b.roundingDirection_;
}

}  // namespace corvel::engine
