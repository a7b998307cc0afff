#include "corvel_engine/operational/operational_stay_record.h"

#include "corvel_engine/contracts/json_text_list.h"
#include "corvel_engine/contracts/stable_finance_id.h"
#include "corvel_engine/results/memory_prefetch.h"

namespace corvel::engine {

OperationalStayRecord::OperationalStayRecord(OperationalStayRecordFields fields)
    : f_(std::move(fields)), compactJson_(base::writeCompactJson(toJson())) {}

OperationalMetricResult<OperationalStayRecord> OperationalStayRecord::create(
    OperationalStayRecordFields fields) {
    std::optional<QList<QString>> sourceIds = canonicalStableIds(fields.sourceIds);
    std::optional<QList<QString>> importIds = canonicalStableIds(fields.importIds);
    if (!isStableFinanceId(fields.stayId) || !isStableFinanceId(fields.portfolioId) ||
        !isStableFinanceId(fields.propertyId) || !sourceIds || !importIds) {
        return operationalRejected(OperationalMetricFailureCode::malformedStableId,
                                   "operational_stay_create");
    }
    fields.sourceIds = std::move(*sourceIds);
    fields.importIds = std::move(*importIds);
    return OperationalStayRecord(std::move(fields));
}

void OperationalStayRecord::prefetchIds() const {
    for (const QString* id : {&f_.stayId, &f_.portfolioId, &f_.propertyId}) {
        // The shared header lies just before the text.
        prefetchLines(reinterpret_cast<const char*>(id->constData()) - 16, 16 + id->size() * 2);
    }
}

void OperationalStayRecord::prefetchCompactJson() const {
    prefetchText(compactJson_);
}

base::JsonObject OperationalStayRecord::toJson() const {
    return base::JsonObject{{"stay_id", f_.stayId},
                            {"portfolio_id", f_.portfolioId},
                            {"property_id", f_.propertyId},
                            {"night_range", f_.nightRange.toJson()},
                            {"completed_eligible", f_.completedEligible},
                            {"state", base::enumText(f_.state)},
                            {"property_archived", f_.propertyArchived},
                            {"source_ids", jsonTextList(f_.sourceIds)},
                            {"import_ids", jsonTextList(f_.importIds)}};
}

}  // namespace corvel::engine
