#pragma once

#include "corvel_base/json/json.h"
#include "corvel_base/text/enum_text.h"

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

inline base::EnumTextTable enumTextTable(TemporalFailureCode) {
    static constexpr base::EnumTextEntry texts[]{
        {TemporalFailureCode::malformedLocalDate, "malformed_local_date", "malformedLocalDate"},
        {TemporalFailureCode::dateOutOfRange, "date_out_of_range", "dateOutOfRange"},
        {TemporalFailureCode::invalidUtcAuditInstant, "invalid_utc_audit_instant",
         "invalidUtcAuditInstant"},
        {TemporalFailureCode::invalidDateRange, "invalid_date_range", "invalidDateRange"},
        {TemporalFailureCode::invalidStayNightRange, "invalid_stay_night_range",
         "invalidStayNightRange"},
        {TemporalFailureCode::missingTimeZoneContext, "missing_time_zone_context",
         "missingTimeZoneContext"},
        {TemporalFailureCode::unknownTimeZoneContext, "unknown_time_zone_context",
         "unknownTimeZoneContext"},
        {TemporalFailureCode::inconsistentPeriodMetadata, "inconsistent_period_metadata",
         "inconsistentPeriodMetadata"},
    };
    return {"TemporalFailureCode", texts};
}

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
