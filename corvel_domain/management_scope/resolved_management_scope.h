#pragma once

#include "corvel_domain/core/domain_id.h"

#include <QList>

#include <utility>

namespace corvel::domain {

// The listings a management scope covers now, as the scope repository resolved it. Does not say
// whether the scope fell back to the whole portfolio.
class ResolvedManagementScope {
public:
    explicit ResolvedManagementScope(QList<DomainId> propertyIds)
        : propertyIds_(std::move(propertyIds)) {}

    const QList<DomainId>& propertyIds() const { return propertyIds_; }

private:
    QList<DomainId> propertyIds_;
};

}  // namespace corvel::domain
