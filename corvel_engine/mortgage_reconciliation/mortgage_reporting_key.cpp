#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_key.h"

#include "corvel_engine/scalars/currency_code.h"

#include <stdexcept>

namespace corvel::engine {

MortgageReportingKey::MortgageReportingKey(domain::DomainId propertyId,
                                           domain::MortgageCostCategory category,
                                           QString currencyCode, domain::DomainId obligationId)
    : propertyId_(std::move(propertyId)),
      category_(category),
      currencyCode_(std::move(currencyCode)),
      obligationId_(std::move(obligationId)) {
    if (!CurrencyCode::parse(currencyCode_).has_value()) {
        throw std::invalid_argument("mortgage_reporting_invalid_currency");
    }
    stableKey_ = propertyId_.text() + u':' + base::enumValueName(category_) + u':' + currencyCode_ +
                 u':' + obligationId_.text();
}

}  // namespace corvel::engine
