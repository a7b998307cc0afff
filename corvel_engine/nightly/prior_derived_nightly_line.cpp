#include "corvel_engine/nightly/prior_derived_nightly_line.h"

#include "corvel_engine/contracts/stable_finance_id.h"

namespace corvel::engine {

NightlyAllocationResult<PriorDerivedNightlyLine> PriorDerivedNightlyLine::create(
    const Money& amount, const QString& lineId, const LocalDate& nightDate,
    const QString& priorResultId, const QString& propertyId, const QString& stayId) {
    if (!isStableFinanceId(lineId) || !isStableFinanceId(stayId) ||
        !isStableFinanceId(propertyId) || !isStableFinanceId(priorResultId)) {
        return nightlyAllocationRejected(NightlyAllocationFailureCode::malformedStableId,
                                         "prior_derived_nightly_line_create");
    }
    return PriorDerivedNightlyLine(lineId, stayId, propertyId, nightDate, amount, priorResultId);
}

base::JsonObject PriorDerivedNightlyLine::toJson() const {
    return base::JsonObject{
        {QStringLiteral("line_id"), lineId_},
        {QStringLiteral("stay_id"), stayId_},
        {QStringLiteral("property_id"), propertyId_},
        {QStringLiteral("night_date"), nightDate_.toIso8601String()},
        {QStringLiteral("amount"), amount_.toJson()},
        {QStringLiteral("provenance"), QStringLiteral("derived")},
        {QStringLiteral("prior_result_id"), priorResultId_},
        {QStringLiteral("effective"), false},
    };
}

bool PriorDerivedNightlyLine::lessThan(const PriorDerivedNightlyLine& a,
                                       const PriorDerivedNightlyLine& b) {
    if (a.nightDate_ != b.nightDate_) {
        return a.nightDate_ < b.nightDate_;
    }
    return a.lineId_ < b.lineId_;
}

}  // namespace corvel::engine
