#include "corvel_workflows/income/imported_income_label.h"

namespace corvel::workflows {

std::optional<QString> importedIncomeLabel(const domain::IncomeTransactionRecord& income) {
    const bool negative = income.amountMinor < 0;
    if (income.treatmentId == QLatin1String("platform_fee")) {
        return negative ? QStringLiteral("Platform fee refund") : QStringLiteral("Platform fee");
    }
    if (income.treatmentId == QLatin1String("net_rental_payout")) {
        return negative ? QStringLiteral("Payout adjustment") : QStringLiteral("Payout received");
    }
    if (income.sourceKind == domain::RecordSourceKind::import &&
        income.treatmentId == QLatin1String("qualifying_rental_income") && income.sourceKey &&
        income.sourceKey->endsWith(QLatin1String("-other_guest_revenue"))) {
        return negative ? QStringLiteral("Earnings adjustment") : QStringLiteral("Gross earnings");
    }
    return std::nullopt;
}

}  // namespace corvel::workflows
