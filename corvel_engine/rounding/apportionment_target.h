#pragma once

#include <QString>

#include <gmpxx.h>

#include <cstdint>

namespace corvel::engine {

// One part an amount is split into. Checked by the apportionment, not here.
class ApportionmentTarget {
public:
    ApportionmentTarget(QString stableId, std::int64_t position, mpz_class weight)
        : stableId_(std::move(stableId)), position_(position), weight_(std::move(weight)) {}

    const QString& stableId() const { return stableId_; }
    // The caller's ordering key (the index of a night, of a building period...).
    std::int64_t position() const { return position_; }
    const mpz_class& weight() const { return weight_; }

private:
    QString stableId_;
    std::int64_t position_;
    mpz_class weight_;
};

}  // namespace corvel::engine
