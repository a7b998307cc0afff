#pragma once

#include "corvel_engine/scalars/area_unit.h"
#include "corvel_engine/scalars/scalar_failure.h"

#include "corvel_base/numbers/big_integer.h"

#include <cstdint>

namespace corvel::engine {

// An area as a whole number of 1e-8 square metres, with the unit and text the
// user typed it in. The same area typed differently is a different value.
class AreaValue {
public:
    // `rentalAreaOutOfRange` for a negative value, `overflow` beyond 64 bits.
    static ScalarResult<AreaValue> fromSquareMetreE8(
        const base::BigInteger& value, AreaUnit displayUnit, const QString& originalInput,
        const QString& operation = QStringLiteral("area_create"));
    // Operation "area_parse"; never rounds (`unrepresentableArea` instead).
    static ScalarResult<AreaValue> parse(const QString& text, AreaUnit unit);

    std::int64_t squareMetreE8() const { return squareMetreE8_; }
    AreaUnit displayUnit() const { return displayUnit_; }
    const QString& originalInput() const { return originalInput_; }

    // {"square_metre_e8": decimal text, "display_unit", "original_input"}
    base::JsonObject toJson() const;

    friend bool operator==(const AreaValue&, const AreaValue&) = default;

private:
    AreaValue(std::int64_t value, AreaUnit unit, QString originalInput)
        : squareMetreE8_(value), displayUnit_(unit), originalInput_(std::move(originalInput)) {}

    std::int64_t squareMetreE8_;
    AreaUnit displayUnit_;
    QString originalInput_;
};

size_t qHash(const AreaValue& area, size_t seed = 0);

}  // namespace corvel::engine
