#pragma once

#include "corvel_domain/buildings/record_json.h"
#include "corvel_domain/core/local_date.h"
#include "corvel_domain/mortgage/mortgage_monthly_rental_share.h"
#include "corvel_domain/properties/property_cost_category_override.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace corvel::domain {

// How a listing's costs are reduced to their rental part from a given date.
class PropertyCostSettings {
public:
    PropertyCostSettings(PropertyCostMethod method, bool partialProperty,
                         std::optional<QString> percentage, bool needsReimbursement = false,
                         bool includeMortgagePrincipal = false)
        : method_(method),
          partialProperty_(partialProperty),
          percentage_(std::move(percentage)),
          needsReimbursement_(needsReimbursement),
          includeMortgagePrincipal_(includeMortgagePrincipal) {}

    PropertyCostMethod method() const { return method_; }
    bool partialProperty() const { return partialProperty_; }
    const std::optional<QString>& percentage() const { return percentage_; }
    bool needsReimbursement() const { return needsReimbursement_; }
    bool includeMortgagePrincipal() const { return includeMortgagePrincipal_; }

    bool isValid() const;
    PropertyCostMetadata metadata(const LocalDate& effectiveFrom) const;
    static record_json::Read<std::pair<LocalDate, PropertyCostSettings>> decode(
        const PropertyCostMetadata& metadata);
    bool sameAs(const PropertyCostSettings& other) const;
    bool sameRentalShareAs(const PropertyCostSettings& other) const;

private:
    PropertyCostMethod method_;
    bool partialProperty_;
    std::optional<QString> percentage_;
    bool needsReimbursement_;
    bool includeMortgagePrincipal_;
};

// The dated rental-share choices a rental-use calculation used, with their fingerprint.
class DatedPropertyCostEvidence {
public:
    // "Invalid dated property cost evidence" unless the share is valid and dated.
    static record_json::Read<DatedPropertyCostEvidence> create(MortgageMonthlyRentalShare share);

    const MortgageMonthlyRentalShare& share() const { return share_; }

    QList<PropertyCostMetadata> metadata() const;
    static record_json::Read<MortgageRentalSharePeriod> decodePeriod(
        const PropertyCostMetadata& metadata);
    // The stored maps in any order.
    static record_json::Read<DatedPropertyCostEvidence> fromMetadata(
        const QList<PropertyCostMetadata>& rows);
    QString fingerprint() const;
    QString reason() const { return QStringLiteral("Dated property settings: ") + fingerprint(); }

private:
    explicit DatedPropertyCostEvidence(MortgageMonthlyRentalShare share)
        : share_(std::move(share)) {}

    MortgageMonthlyRentalShare share_;
};

}  // namespace corvel::domain
