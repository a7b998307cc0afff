#pragma once

#include "corvel_base/text/enum_text.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/effective_date_period.h"
#include "corvel_domain/core/instant.h"
#include "corvel_domain/core/local_date.h"
#include "corvel_domain/income/income_enums.h"
#include "corvel_domain/properties/property_cost_settings.h"
#include "corvel_domain/rental_use/building_rental_use_proof.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace corvel::domain {

// Requests of the rental-use workflow to the rental-use repository, which does the checks.

enum class RentalUseMethod {
    fullNoReduction,
    areaRatio,
    rentedNightRatio,
    areaNight,
    customPercentage,
    professionalPercentage,
};
enum class RentedNightOverrideOperation { create, replace, end };

inline base::EnumTextTable enumTextTable(RentalUseMethod) {
    static constexpr base::EnumTextEntry texts[]{
        {RentalUseMethod::fullNoReduction, "fullNoReduction"},
        {RentalUseMethod::areaRatio, "areaRatio"},
        {RentalUseMethod::rentedNightRatio, "rentedNightRatio"},
        {RentalUseMethod::areaNight, "areaNight"},
        {RentalUseMethod::customPercentage, "customPercentage"},
        {RentalUseMethod::professionalPercentage, "professionalPercentage"},
    };
    return {"RentalUseMethod", texts};
}
inline base::EnumTextTable enumTextTable(RentedNightOverrideOperation) {
    static constexpr base::EnumTextEntry texts[]{
        {RentedNightOverrideOperation::create, "create"},
        {RentedNightOverrideOperation::replace, "replace"},
        {RentedNightOverrideOperation::end, "end"},
    };
    return {"RentedNightOverrideOperation", texts};
}

inline const QString rentalUseEnvelopeContractVersion =
    QStringLiteral("section05.rental-use-result.v1");

struct RentalUseMutationContext {
    DomainId portfolioId;
    DomainId correlationId;
    Instant time;
};

struct RentalUseSourceNightInput {
    DomainId stayId;
    DomainId nightlyValueId;
    LocalDate night;
};

struct RentalUseSourceNight {
    DomainId id;
    DomainId portfolio_id;
    DomainId result_id;
    DomainId stay_id;
    DomainId nightly_value_id;
    LocalDate local_date;
    Instant created_at;
};

struct RentedNightSourceRow {
    DomainId stayId;
    LocalDate night;
    NightlyProvenanceState provenance;
};

struct RentedNightServicePeriod {
    LocalDate serviceStartDate;
    LocalDate serviceEndDate;  // inclusive
};

struct PreviewRentalUseResultCommand {
    RentalUseMutationContext context;
    DomainId expense_id;
    DomainId property_id;
    std::optional<DomainId> stage_a_allocation_id;
    RentalUseMethod method;
    QString envelope_contract_version;
    QString calculation_version;
    QString idempotency_key;
    EffectiveDatePeriod servicePeriod;
    EffectiveDatePeriod denominatorPeriod;
    DomainId use_profile_id;
    std::int64_t total_area_milliunits;
    std::int64_t rental_area_milliunits;
    QString area_unit;
    bool dedicated_rental;
    std::optional<int> derived_unique_rented_nights;
    std::optional<int> denominator_days;
    int derived_percentage_basis_points;
    int selected_percentage_basis_points;
    std::optional<int> override_percentage_basis_points;
    std::optional<QString> override_reason;
    std::int64_t basis_minor;
    std::int64_t result_minor;
    std::int64_t remainder_minor;
    QString currency_code;
    QList<RentalUseSourceNightInput> sourceNights;
    std::optional<BuildingRentalUseProof> buildingProof;
    std::optional<DatedPropertyCostEvidence> datedEvidence;
};

struct CommitRentalUseResultCommand {
    RentalUseMutationContext context;
    DomainId expenseId;
    DomainId propertyId;
    QString idempotencyKey;
    QString inputFingerprint;
};

struct MarkRentalUseStaleForAllocationCommand {
    RentalUseMutationContext context;
    DomainId expenseId;
};

struct MarkRentalUseStaleForProfileCommand {
    RentalUseMutationContext context;
    DomainId propertyId;
    DomainId useProfileId;
};

struct PersistRentedNightOverrideCommand {
    RentalUseMutationContext context;
    DomainId propertyId;
    RentedNightServicePeriod servicePeriod;
    RentedNightOverrideOperation operation;
    int expectedVersion;
    std::optional<int> overrideNightCount;
    QString reason;
    std::optional<QString> professionalNote;
    std::optional<int> derivedNightCount;
    int denominatorNightCount;
    QString calculationVersion;
    QString derivationFingerprint;
    bool explicitlyConfirmed;
    QString idempotencyKey;
};

// The shape rules the rental-use repository holds a preview to before it stores a draft; a
// preview that fails them is refused with "rental_use_input_invalid".
bool rentalUsePreviewInputValid(const PreviewRentalUseResultCommand& command);

// The rules a rented-night override must meet: a denominator of at least one night, counts
// inside it, expected version 0 exactly when creating, and an override count for create and
// replace but none for end.
bool rentedNightOverrideInputValid(const PersistRentedNightOverrideCommand& command);

}  // namespace corvel::domain
