#pragma once

#include "corvel_engine/version/version_failure.h"

#include <expected>
#include <stdexcept>

namespace corvel::engine {

// Success with a value, or a rejection holding a VersionFailure.
template <typename T>
class VersionResult : public std::expected<T, VersionFailure> {
    using Base = std::expected<T, VersionFailure>;

public:
    using Base::Base;
    VersionResult(Base base) : Base(std::move(base)) {}

    bool isSuccess() const { return this->has_value(); }
    const VersionFailure& failure() const { return this->error(); }

    // Only for pinned versions, which always exist: a rejection here is a
    // fault of the build, never of input.
    const T& value() const {
        if (!this->has_value()) {
            throw std::logic_error("pinned_calculation_version_missing");
        }
        return **this;
    }
};

inline std::unexpected<VersionFailure> versionRejected(VersionFailureCode code,
                                                       const char* operation) {
    return std::unexpected(VersionFailure(code, QString::fromLatin1(operation)));
}

}  // namespace corvel::engine
