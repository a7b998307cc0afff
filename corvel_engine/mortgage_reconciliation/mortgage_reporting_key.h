#pragma once

#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/mortgage/mortgage_enums.h"

#include <QHashFunctions>
#include <QString>

#include <compare>
#include <functional>

namespace corvel::engine {

// One reporting group: a property, a cost category, a currency and an obligation (loan, tax
// bill or insurance policy). Identity, order and hash are those of the stable key text.
class MortgageReportingKey {
public:
    // The currency code is kept exactly as passed; throws std::invalid_argument
    // "mortgage_reporting_invalid_currency" when the currency parser refuses it.
    MortgageReportingKey(domain::DomainId propertyId, domain::MortgageCostCategory category,
                         QString currencyCode, domain::DomainId obligationId);

    const domain::DomainId& propertyId() const { return propertyId_; }
    domain::MortgageCostCategory category() const { return category_; }
    const QString& currencyCode() const { return currencyCode_; }
    const domain::DomainId& obligationId() const { return obligationId_; }

    // "<propertyId>:<category>:<currencyCode>:<obligationId>", the category by its name.
    const QString& stableKey() const { return stableKey_; }

    friend bool operator==(const MortgageReportingKey& a, const MortgageReportingKey& b) {
        return a.stableKey_ == b.stableKey_;
    }
    // Ordinal order of the stable keys' UTF-16 code units.
    friend std::strong_ordering operator<=>(const MortgageReportingKey& a,
                                            const MortgageReportingKey& b) {
        return QString::compare(a.stableKey_, b.stableKey_, Qt::CaseSensitive) <=> 0;
    }

private:
    domain::DomainId propertyId_;
    domain::MortgageCostCategory category_;
    QString currencyCode_;
    domain::DomainId obligationId_;
    QString stableKey_;
};

inline size_t qHash(const MortgageReportingKey& key, size_t seed = 0) noexcept {
    return qHash(key.stableKey(), seed);
}

}  // namespace corvel::engine

template <>
struct std::hash<corvel::engine::MortgageReportingKey> {
    std::size_t operator()(const corvel::engine::MortgageReportingKey& key) const noexcept {
        return qHash(key.stableKey());
    }
};
