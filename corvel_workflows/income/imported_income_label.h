#pragma once

#include "corvel_domain/income/income_transaction_record.h"

#include <QString>

#include <optional>

namespace corvel::workflows {

// How an imported income line is named to the owner: "Platform fee refund", "Platform fee",
// "Payout adjustment", "Payout received", "Earnings adjustment" or "Gross earnings"; none for a
// line that is none of these.
std::optional<QString> importedIncomeLabel(const domain::IncomeTransactionRecord& income);

}  // namespace corvel::workflows
