#pragma once

#include "corvel_base/json/json.h"
#include "corvel_base/text/enum_text.h"

#include <QList>
#include <QString>

#include <expected>

namespace corvel::engine {

// Failure codes of the rental-use calculations. They live here, below every
// rental-use caller, because the engine's stay inputs already refuse with them.
enum class RentalUseFailureCode {
    malformedStableId,
    invalidProfile,
    duplicateProfile,
    propertyMismatch,
    calculationVersionMismatch,
    invalidStayInput,
    duplicateStayConflict,
    timeZoneMismatch,
    invalidOverride,
    overrideOutOfRange,
};

inline base::EnumTextTable enumTextTable(RentalUseFailureCode) {
    static constexpr base::EnumTextEntry texts[]{
        {RentalUseFailureCode::malformedStableId, "malformed_stable_id", "malformedStableId"},
        {RentalUseFailureCode::invalidProfile, "invalid_profile", "invalidProfile"},
        {RentalUseFailureCode::duplicateProfile, "duplicate_profile", "duplicateProfile"},
        {RentalUseFailureCode::propertyMismatch, "property_mismatch", "propertyMismatch"},
        {RentalUseFailureCode::calculationVersionMismatch, "calculation_version_mismatch",
         "calculationVersionMismatch"},
        {RentalUseFailureCode::invalidStayInput, "invalid_stay_input", "invalidStayInput"},
        {RentalUseFailureCode::duplicateStayConflict, "duplicate_stay_conflict",
         "duplicateStayConflict"},
        {RentalUseFailureCode::timeZoneMismatch, "time_zone_mismatch", "timeZoneMismatch"},
        {RentalUseFailureCode::invalidOverride, "invalid_override", "invalidOverride"},
        {RentalUseFailureCode::overrideOutOfRange, "override_out_of_range", "overrideOutOfRange"},
    };
    return {"RentalUseFailureCode", texts};
}

class RentalUseFailure {
public:
    RentalUseFailure(RentalUseFailureCode code, QString operation, QList<QString> safeIds = {})
        : code_(code), operation_(std::move(operation)), safeIds_(std::move(safeIds)) {}

    RentalUseFailureCode code() const { return code_; }
    const QString& operation() const { return operation_; }
    const QList<QString>& safeIds() const { return safeIds_; }

    // {"code", "operation", "safe_ids"}
    base::JsonObject toJson() const;

    friend bool operator==(const RentalUseFailure&, const RentalUseFailure&) = default;

private:
    RentalUseFailureCode code_;
    QString operation_;
    QList<QString> safeIds_;
};

template <class T>
using RentalUseResult = std::expected<T, RentalUseFailure>;

}  // namespace corvel::engine
