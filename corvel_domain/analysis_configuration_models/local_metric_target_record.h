#pragma once

#include "corvel_base/numbers/big_rational.h"
#include "corvel_domain/analysis_configuration_models/target_dimension.h"
#include "corvel_domain/analysis_configuration_models/target_value_kind.h"
#include "corvel_domain/core/domain_error.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/effective_date_period.h"
#include "corvel_domain/core/instant.h"
#include "corvel_domain/management_scope/management_scope_descriptor.h"
#include "corvel_domain/properties/property_records.h"

#include <QString>

#include <cstdint>
#include <expected>
#include <optional>
#include <utility>

namespace corvel::domain {

// A goal value for one metric, scope, calendar slice and period.
class LocalMetricTargetRecord {
public:
    static constexpr std::int64_t kMaximumValueScale = 1'000'000'000;

    struct Fields {
        DomainId id;
        DomainId portfolioId;
        // The finance engine metric the target applies to.
        QString metricId{};
        // Portfolio, property group or property.
        ManagementScopeDescriptor scope;
        TargetDimension dimension;
        std::int64_t valueNumerator = 0;
        std::int64_t valueScale = 1;
        TargetValueKind valueKind = TargetValueKind::monetary;
        // Three capital letters; present for monetary targets.
        std::optional<QString> currencyCode{};
        std::optional<QString> notes{};
        // Who set the target.
        ConfigurationSourceKind sourceKind = ConfigurationSourceKind::user;
        EffectiveDatePeriod effectivePeriod;
        Instant createdAt;
        std::optional<Instant> archivedAt{};
    };

    // Refuses (argument error on the field) an empty metric id, a selected-properties scope,
    // a scale outside 1..1,000,000,000, a monetary target without a currency and a currency
    // that is not three capital letters.
    static std::expected<LocalMetricTargetRecord, DomainError> create(Fields fields);

    const Fields& fields() const { return fields_; }
    // The exact target value: numerator divided by scale, in lowest terms.
    base::BigRational value() const;

private:
    explicit LocalMetricTargetRecord(Fields fields) : fields_(std::move(fields)) {}
    Fields fields_;
};

}  // namespace corvel::domain
