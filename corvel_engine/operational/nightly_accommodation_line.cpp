#include "corvel_engine/operational/nightly_accommodation_line.h"

#include "corvel_engine/contracts/json_text_list.h"
#include "corvel_engine/contracts/stable_finance_id.h"

namespace corvel::engine {

NightlyAccommodationLine::NightlyAccommodationLine(NightlyAccommodationLineFields fields)
    : f_(std::move(fields)), compactJson_(base::writeCompactJson(toJson())) {}

OperationalMetricResult<NightlyAccommodationLine> NightlyAccommodationLine::create(
    NightlyAccommodationLineFields fields) {
    std::optional<QList<QString>> sourceIds = canonicalStableIds(fields.sourceIds);
    std::optional<QList<QString>> importIds = canonicalStableIds(fields.importIds);
    if (!isStableFinanceId(fields.lineId) || !isStableFinanceId(fields.stayId) ||
        !isStableFinanceId(fields.portfolioId) || !isStableFinanceId(fields.propertyId) ||
        !sourceIds || !importIds) {
        return operationalRejected(OperationalMetricFailureCode::malformedStableId,
                                   "nightly_accommodation_line_create");
    }
    fields.sourceIds = std::move(*sourceIds);
    fields.importIds = std::move(*importIds);
    return NightlyAccommodationLine(std::move(fields));
}

base::JsonObject NightlyAccommodationLine::toJson() const {
    return base::JsonObject{{"line_id", f_.lineId},
                            {"stay_id", f_.stayId},
                            {"portfolio_id", f_.portfolioId},
                            {"property_id", f_.propertyId},
                            {"night_date", f_.nightDate.toIso8601String()},
                            {"amount", f_.amount.toJson()},
                            {"provenance", base::enumText(f_.provenance)},
                            {"state", base::enumText(f_.state)},
                            {"property_archived", f_.propertyArchived},
                            {"source_ids", jsonTextList(f_.sourceIds)},
                            {"import_ids", jsonTextList(f_.importIds)}};
}

}  // namespace corvel::engine
