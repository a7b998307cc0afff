#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/vocabulary/enum_text.h"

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

template <>
struct EnumTexts<RentalUseFailureCode> {
    static constexpr std::string_view typeName = "RentalUseFailureCode";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<RentalUseFailureCode>, 10> values{{
        {RentalUseFailureCode::malformedStableId, "malformedStableId", "malformed_stable_id"},
        {RentalUseFailureCode::invalidProfile, "invalidProfile", "invalid_profile"},
        {RentalUseFailureCode::duplicateProfile, "duplicateProfile", "duplicate_profile"},
        {RentalUseFailureCode::propertyMismatch, "propertyMismatch", "property_mismatch"},
        {RentalUseFailureCode::calculationVersionMismatch, "calculationVersionMismatch",
         "calculation_version_mismatch"},
        {RentalUseFailureCode::invalidStayInput, "invalidStayInput", "invalid_stay_input"},
        {RentalUseFailureCode::duplicateStayConflict, "duplicateStayConflict",
         "duplicate_stay_conflict"},
        {RentalUseFailureCode::timeZoneMismatch, "timeZoneMismatch", "time_zone_mismatch"},
        {RentalUseFailureCode::invalidOverride, "invalidOverride", "invalid_override"},
        {RentalUseFailureCode::overrideOutOfRange, "overrideOutOfRange", "override_out_of_range"},
    }};
};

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
