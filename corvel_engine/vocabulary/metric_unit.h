#pragma once

#include "corvel_engine/vocabulary/enum_text.h"

#include <array>
#include <string_view>

namespace corvel::engine {

// The unit of a metric value.
enum class MetricUnit {
    money,
    ratio,
    count,
    moneyPerNight,
    moneyPerStay,
};

template <>
struct EnumTexts<MetricUnit> {
    static constexpr std::string_view typeName = "MetricUnit";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<MetricUnit>, 5> values{{
        {MetricUnit::money, "money", "money"},
        {MetricUnit::ratio, "ratio", "ratio"},
        {MetricUnit::count, "count", "count"},
        {MetricUnit::moneyPerNight, "moneyPerNight", "money_per_night"},
        {MetricUnit::moneyPerStay, "moneyPerStay", "money_per_stay"},
    }};
};
}  // namespace corvel::engine
