#pragma once

#include "corvel_domain/contracts/persistence/family_result.h"

#include <QString>

#include <utility>

namespace corvel::domain {

// Answers of the listing platform value checks: the code says it all (for example
// "property_listing_platform_key_invalid").
class PropertyListingPlatformValueFailure {
public:
    explicit PropertyListingPlatformValueFailure(QString code) : code_(std::move(code)) {}

    const QString& code() const { return code_; }

    friend bool operator==(const PropertyListingPlatformValueFailure&,
                           const PropertyListingPlatformValueFailure&) = default;

private:
    QString code_;
};

template <typename T>
using PropertyListingPlatformValueSuccess = FamilySuccess<T, PropertyListingPlatformValueFailure>;
template <typename T>
using PropertyListingPlatformValueRejected = FamilyRejected<T, PropertyListingPlatformValueFailure>;
template <typename T>
using PropertyListingPlatformValueResult = FamilyResult<T, PropertyListingPlatformValueFailure>;

}  // namespace corvel::domain
