#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/vocabulary/enum_text.h"

#include <QHashFunctions>
#include <QString>

#include <expected>

namespace corvel::engine {

enum class TemporalFailureCode {
    malformedLocalDate,
    dateOutOfRange,
    invalidUtcAuditInstant,
    invalidDateRange,
    invalidStayNightRange,
    missingTimeZoneContext,
    unknownTimeZoneContext,
    inconsistentPeriodMetadata,
};

template <>
struct EnumTexts<TemporalFailureCode> {
    static constexpr std::string_view typeName = "TemporalFailureCode";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<TemporalFailureCode>, 8> values{{
        {TemporalFailureCode::malformedLocalDate, "malformedLocalDate", "malformed_local_date"},
        {TemporalFailureCode::dateOutOfRange, "dateOutOfRange", "date_out_of_range"},
        {TemporalFailureCode::invalidUtcAuditInstant, "invalidUtcAuditInstant",
         "invalid_utc_audit_instant"},
        {TemporalFailureCode::invalidDateRange, "invalidDateRange", "invalid_date_range"},
        {TemporalFailureCode::invalidStayNightRange, "invalidStayNightRange",
         "invalid_stay_night_range"},
        {TemporalFailureCode::missingTimeZoneContext, "missingTimeZoneContext",
         "missing_time_zone_context"},
        {TemporalFailureCode::unknownTimeZoneContext, "unknownTimeZoneContext",
         "unknown_time_zone_context"},
        {TemporalFailureCode::inconsistentPeriodMetadata, "inconsistentPeriodMetadata",
         "inconsistent_period_metadata"},
    }};
};

class TemporalFailure {
public:
    TemporalFailure(TemporalFailureCode code, QString operation)
        : code_(code), operation_(std::move(operation)) {}

    TemporalFailureCode code() const { return code_; }
    const QString& operation() const { return operation_; }

    // {"code", "operation"}
    base::JsonObject toJson() const;
    QString toString() const;

    friend bool operator==(const TemporalFailure&, const TemporalFailure&) = default;

private:
    TemporalFailureCode code_;
    QString operation_;
};

size_t qHash(const TemporalFailure& failure, size_t seed = 0);

// The two-case result of every date, range and period operation.
template <class T>
using TemporalResult = std::expected<T, TemporalFailure>;

inline std::unexpected<TemporalFailure> temporalRejected(TemporalFailureCode code,
                                                         const QString& operation) {
    return std::unexpected(TemporalFailure(code, operation));
}

}  // namespace corvel::engine
