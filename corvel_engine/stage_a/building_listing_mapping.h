#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/scalars/currency_code.h"

#include <QList>
#include <QString>

namespace corvel::engine {

// The portions of a building that one rental listing occupies; the area basis checks it.
class BuildingListingMapping {
public:
    BuildingListingMapping(QString propertyId, QString portfolioId, CurrencyCode currency,
                           QList<QString> physicalPortionIds)
        : propertyId_(std::move(propertyId)),
          portfolioId_(std::move(portfolioId)),
          currency_(std::move(currency)),
          physicalPortionIds_(std::move(physicalPortionIds)) {}

    const QString& propertyId() const { return propertyId_; }
    const QString& portfolioId() const { return portfolioId_; }
    const CurrencyCode& currency() const { return currency_; }
    // In the order the caller gave them.
    const QList<QString>& physicalPortionIds() const { return physicalPortionIds_; }

    // {"property_id", "portfolio_id", "currency", "physical_portion_ids"}: the portion ids
    // sorted, so the order they were recorded in changes no digest.
    base::JsonObject toJson() const;

    friend bool operator==(const BuildingListingMapping&, const BuildingListingMapping&) = default;

private:
    QString propertyId_;
    QString portfolioId_;
    CurrencyCode currency_;
    QList<QString> physicalPortionIds_;
};

}  // namespace corvel::engine
