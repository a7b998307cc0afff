#pragma once

#include "corvel_domain/core/domain_id.h"

#include <QString>

#include <utility>

namespace corvel::domain {

// The one portfolio of a workspace.
class PortfolioRoot {
public:
    PortfolioRoot(DomainId portfolioId, QString displayName)
        : portfolioId_(std::move(portfolioId)), displayName_(std::move(displayName)) {}

    const DomainId& portfolioId() const { return portfolioId_; }
    const QString& displayName() const { return displayName_; }

    friend bool operator==(const PortfolioRoot&, const PortfolioRoot&) = default;

private:
    DomainId portfolioId_;
    QString displayName_;
};

}  // namespace corvel::domain
