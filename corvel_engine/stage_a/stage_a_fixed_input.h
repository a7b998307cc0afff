#pragma once

#include "corvel_engine/scalars/money.h"

#include <QString>

namespace corvel::engine {

// The entered amount of one property in a fixed-amount split. Checked by the
// request that holds it.
class StageAFixedInput {
public:
    StageAFixedInput(QString propertyId, Money amount)
        : propertyId_(std::move(propertyId)), amount_(std::move(amount)) {}

    const QString& propertyId() const { return propertyId_; }
    const Money& amount() const { return amount_; }

    // {"property_id", "amount": {"minor_units", "currency_code"}}
    base::JsonObject toJson() const {
        return base::JsonObject{
            {QStringLiteral("property_id"), propertyId_},
            {QStringLiteral("amount"), amount_.toJson()},
        };
    }

    friend bool operator==(const StageAFixedInput&, const StageAFixedInput&) = default;

private:
    QString propertyId_;
    Money amount_;
};

}  // namespace corvel::engine
