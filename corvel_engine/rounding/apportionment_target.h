#pragma once

#include <QString>

#include "corvel_base/numbers/big_integer.h"

#include <cstdint>

namespace corvel::engine {

// One part an amount is split into. Checked by the apportionment, not here.
class ApportionmentTarget {
public:
    ApportionmentTarget(QString stableId, std::int64_t position, base::BigInteger weight)
        : stableId_(std::move(stableId)), position_(position), weight_(std::move(weight)) {}

    const QString& stableId() const { return stableId_; }
    // The caller's ordering key (the index of a night, of a building period...).
    std::int64_t position() const { return position_; }
    const base::BigInteger& weight() const { return weight_; }

private:
    QString stableId_;
    std::int64_t position_;
    base::BigInteger weight_;
};

}  // namespace corvel::engine
