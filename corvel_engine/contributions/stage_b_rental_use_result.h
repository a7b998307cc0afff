#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/contributions/contribution_kinds.h"
#include "corvel_engine/core_metrics/core_metric_failure.h"
#include "corvel_engine/rounding/bounded_money_rounding_result.h"
#include "corvel_engine/scalars/money.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvel::engine {

// The amount a rental-use result split: its layer, source record, property and
// the amount assigned to that property.
struct StageBSourceAmount {
    StageBSourceLayer layer;
    QString sourceRecordId;
    QString propertyId;
    std::optional<QString> allocationLineId;
    Money propertyAssignedAmount;
};

struct StageBRentalUseResultFields {
    QString resultId;
    QString resultFingerprint;
    StageBCalculationState state;
    StageBSourceAmount source;
    std::optional<BoundedMoneyRoundingResult> roundedAmounts = std::nullopt;
    QList<QString> profileIds = {};
    QList<QString> stayIds = {};
    QList<QString> overrideIds = {};
};

// What the metrics read of a stored rental-use result: which share of an
// expense belongs to rental use, and the records that decided it.
class StageBRentalUseResult {
public:
    // Operation "stage_b_rental_use_result_create": the result id, the source's
    // record, property and allocation line ids and the three id lists must be
    // stable finance ids (malformedStableId); the lists are made canonical.
    static CoreMetricResult<StageBRentalUseResult> create(StageBRentalUseResultFields fields);

    const QString& resultId() const { return f_.resultId; }
    const QString& resultFingerprint() const { return f_.resultFingerprint; }
    StageBCalculationState state() const { return f_.state; }
    const StageBSourceAmount& source() const { return f_.source; }
    const std::optional<BoundedMoneyRoundingResult>& roundedAmounts() const {
        return f_.roundedAmounts;
    }
    const QList<QString>& profileIds() const { return f_.profileIds; }
    const QList<QString>& stayIds() const { return f_.stayIds; }
    const QList<QString>& overrideIds() const { return f_.overrideIds; }

    // The rounded rental-use amount and what is left to other use; none
    // without rounded amounts.
    std::optional<Money> rentalUseAmount() const;
    std::optional<Money> nonRentalRemainder() const;

    // {"result_id", "result_fingerprint", "state", "rental_use_amount",
    //  "non_rental_remainder"}
    base::JsonObject toJson() const;

private:
    explicit StageBRentalUseResult(StageBRentalUseResultFields fields) : f_(std::move(fields)) {}

    StageBRentalUseResultFields f_;
};

}  // namespace corvel::engine
