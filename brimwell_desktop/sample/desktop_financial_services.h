#pragma once

#include "corvel_engine/api/financial_api_failure.h"

#include <QString>

namespace corvel::engine {
class DeterministicCanonicalFinancialApiV1;
class FinancialMetricResult;
}  // namespace corvel::engine

namespace brimwell::desktop {

struct DesktopFinancialInputs;
struct DesktopFinancialSnapshot;

// The desktop's way to the finance engine's deterministic facade; stateless.
class DesktopFinancialServices {
public:
    DesktopFinancialServices();

    // Computes the metric and operational batches into one result set; the chart batch is
    // computed only to prove that it computes. Never throws.
    corvel::engine::FinancialApiOutcome<DesktopFinancialSnapshot> capture(
        const DesktopFinancialInputs& inputs) const;

    friend bool operator==(const DesktopFinancialServices&,
                           const DesktopFinancialServices&) = default;

private:
    const corvel::engine::DeterministicCanonicalFinancialApiV1* api_;
};

// A metric result's value as display text ("Unavailable" without one).
QString financialValueText(const corvel::engine::FinancialMetricResult& result);

}  // namespace brimwell::desktop
