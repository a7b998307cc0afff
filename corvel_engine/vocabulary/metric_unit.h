#pragma once

#include "corvel_base/text/enum_text.h"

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

inline base::EnumTextTable enumTextTable(MetricUnit) {
    static constexpr base::EnumTextEntry texts[]{
        {MetricUnit::money, "money"},
        {MetricUnit::ratio, "ratio"},
        {MetricUnit::count, "count"},
        {MetricUnit::moneyPerNight, "money_per_night", "moneyPerNight"},
        {MetricUnit::moneyPerStay, "money_per_stay", "moneyPerStay"},
    };
    return {"MetricUnit", texts};
}
}  // namespace corvel::engine
