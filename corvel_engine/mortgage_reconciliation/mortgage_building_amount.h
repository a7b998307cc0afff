#pragma once

#include "corvel_domain/core/local_date.h"

#include <QString>

#include <cstdint>

namespace corvel::engine {

// One separately split cost of a mortgage record: its component key, its amount and the days
// it covers, both inclusive.
struct MortgageBuildingAmount {
    QString key;
    std::int64_t amountMinor;
    domain::LocalDate start;
    domain::LocalDate end;

    friend bool operator==(const MortgageBuildingAmount&, const MortgageBuildingAmount&) = default;
};

}  // namespace corvel::engine
