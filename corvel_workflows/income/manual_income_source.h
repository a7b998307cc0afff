#pragma once

#include "corvel_domain/core/domain_id.h"
#include "corvel_workflows/income/manual_income_source_kind.h"

#include <QString>

#include <optional>

namespace corvel::workflows {

// Where a manual entry's income comes from. Sources built from stored records carry no
// platform: only a new entry names the listing platform it was booked through.
struct ManualIncomeSource {
    const ManualIncomeSourceKind kind;
    // The source's name.
    const std::optional<QString> label;
    // The booking or statement number.
    const std::optional<QString> reference;
    const std::optional<domain::DomainId> platformId = std::nullopt;

    friend bool operator==(const ManualIncomeSource&, const ManualIncomeSource&) = default;
};

}  // namespace corvel::workflows
