#pragma once

#include "corvel_domain/core/contracts/persistence/family_result.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <utility>

namespace corvel::base {
class JsonObject;
}

namespace corvel::domain {

// Why the rental-use engine refused; each value has a snake_case code text.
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

QString rentalUseFailureCodeText(RentalUseFailureCode code);
std::optional<RentalUseFailureCode> rentalUseFailureCodeFromText(QStringView text);

// The failure of the rental-use engine (its calculations, not the repository): a code, the
// snake_case name of the operation that refused, and the ids that are safe to show.
class RentalUseEngineFailure {
public:
    RentalUseEngineFailure(RentalUseFailureCode code, QString operation, QStringList safeIds = {})
        : code_(code), operation_(std::move(operation)), safeIds_(std::move(safeIds)) {}

    RentalUseFailureCode code() const { return code_; }
    const QString& operation() const { return operation_; }
    const QStringList& safeIds() const { return safeIds_; }

    // {"code": code text, "operation", "safe_ids": [...]} in that order.
    corvel::base::JsonObject toJson() const;

    friend bool operator==(const RentalUseEngineFailure&, const RentalUseEngineFailure&) = default;

private:
    RentalUseFailureCode code_;
    QString operation_;
    QStringList safeIds_;
};

template <typename T>
using RentalUseEngineSuccess = FamilySuccess<T, RentalUseEngineFailure>;
template <typename T>
using RentalUseEngineRejected = FamilyRejected<T, RentalUseEngineFailure>;
template <typename T>
using RentalUseEngineResult = FamilyResult<T, RentalUseEngineFailure>;

}  // namespace corvel::domain
