#pragma once

#include "corvel_engine/time/local_date.h"

namespace corvel::workflows {

// A span of days, both ends included.
struct IncomeLocalDateRange {
    const engine::LocalDate start;
    const engine::LocalDate end;

    friend bool operator==(const IncomeLocalDateRange&, const IncomeLocalDateRange&) = default;
};

}  // namespace corvel::workflows
