#include "corvel_engine/nightly/nightly_value_line.h"

#include "corvel_engine/contracts/json_text_list.h"
#include "corvel_engine/contracts/stable_finance_id.h"

namespace corvel::engine {

NightlyAllocationResult<NightlyValueLine> NightlyValueLine::authoritative(
    const Money& amount, const QString& lineId, const LocalDate& nightDate,
    const QString& propertyId, NightlyValueProvenance provenance,
    const QList<QString>& sourceLineIds, const QString& stayId) {
    constexpr const char* operation = "nightly_value_line_authoritative";
    std::optional<QList<QString>> canonicalSources = canonicalStableIds(sourceLineIds);
    if (!isStableFinanceId(lineId) || !isStableFinanceId(stayId) ||
        !isStableFinanceId(propertyId) || !canonicalSources) {
        return nightlyAllocationRejected(NightlyAllocationFailureCode::malformedStableId,
                                         operation);
    }
    if (provenance == NightlyValueProvenance::deterministicallyDerived) {
        return nightlyAllocationRejected(NightlyAllocationFailureCode::invalidProvenance,
                                         operation);
    }
    return NightlyValueLine(lineId, stayId, propertyId, nightDate, amount, provenance,
                            std::move(*canonicalSources), std::nullopt);
}

base::JsonObject NightlyValueLine::toJson() const {
    return base::JsonObject{
        {QStringLiteral("line_id"), lineId_},
        {QStringLiteral("stay_id"), stayId_},
        {QStringLiteral("property_id"), propertyId_},
        {QStringLiteral("night_date"), nightDate_.toIso8601String()},
        {QStringLiteral("amount"), amount_.toJson()},
        {QStringLiteral("provenance"), base::enumText(provenance_)},
        {QStringLiteral("source_line_ids"), jsonTextList(sourceLineIds_)},
        {QStringLiteral("remainder_rank"),
         remainderRank_ ? base::JsonValue(*remainderRank_) : base::JsonValue()},
    };
}

bool NightlyValueLine::lessThan(const NightlyValueLine& a, const NightlyValueLine& b) {
    if (a.nightDate_ != b.nightDate_) {
        return a.nightDate_ < b.nightDate_;
    }
    return a.lineId_ < b.lineId_;
}

}  // namespace corvel::engine
