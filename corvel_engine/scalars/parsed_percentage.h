#pragma once

#include "corvel_engine/scalars/exact_ratio.h"

namespace corvel::engine {

// A typed percentage as an exact fraction of one (12.5 % is 1/8), between 0 and 1.
class ParsedPercentage {
public:
    // Operation "percentage_parse": at most 6 fraction digits, optional "%".
    static ScalarResult<ParsedPercentage> parse(const QString& text);
    // Original text "derived <numerator>:<denominator>", 0 decimal places.
    static ScalarResult<ParsedPercentage> fromRatio(const ExactRatio& ratio);

    const ExactRatio& ratio() const { return ratio_; }
    const QString& originalText() const { return originalText_; }
    int percentageDecimalPlaces() const { return percentageDecimalPlaces_; }

    // {"ratio", "original_text", "percentage_decimal_places"}
    base::JsonObject toJson() const;

    friend bool operator==(const ParsedPercentage&, const ParsedPercentage&) = default;

private:
    ParsedPercentage(ExactRatio ratio, QString originalText, int decimalPlaces)
        : ratio_(std::move(ratio)),
          originalText_(std::move(originalText)),
          percentageDecimalPlaces_(decimalPlaces) {}

    ExactRatio ratio_;
    QString originalText_;
    int percentageDecimalPlaces_;
};

}  // namespace corvel::engine
