#pragma once

#include "corvel_domain/core/domain_id.h"
#include "corvel_workflows/portfolio/portfolio_contract_result.h"
#include "corvel_workflows/properties/property_contract_record.h"
#include "corvel_workflows/properties/property_management_result.h"
#include "corvel_workflows/properties/save_property_command.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

namespace corvel::data {
class PortfolioPersistenceGateway;
}

namespace corvel::workflows {

// How a failure code of the property services reaches the portfolio contract.
PortfolioResultCode portfolioResultCodeForProperty(const QString& code);

// The service behind the rental-listing editor: lists and reads listings with their current
// configuration, and saves a listing with its use profile, booking platforms and cost settings
// in one transaction of the gateway, or nothing. Keeps no state between calls; never throws.
class PropertyManagementService {
public:
    // The current local time, for "today" of the reads.
    using Clock = std::function<QDateTime()>;

    // `currencyCode` is the portfolio's, written into every new listing.
    PropertyManagementService(data::PortfolioPersistenceGateway& gateway, QString currencyCode,
                              Clock clock = {});

    // Archived listings too, by display order, then lower-cased name, then id.
    PropertyManagementResult<QList<PropertyContractRecord>> list(
        const domain::DomainId& portfolioId) const;
    PropertyManagementResult<PropertyContractRecord> propertyById(
        const domain::DomainId& portfolioId, const domain::DomainId& propertyId) const;
    PropertyManagementResult<PropertyContractRecord> saveManaged(
        const SavePropertyCommand& command) const;
    // saveManaged, its failure told in the portfolio contract under "property_create" or
    // "property_update".
    PortfolioContractResult<PropertyContractRecord> save(const SavePropertyCommand& command) const;

private:
    data::PortfolioPersistenceGateway* gateway_;
    QString currencyCode_;
    Clock clock_;
};

}  // namespace corvel::workflows
