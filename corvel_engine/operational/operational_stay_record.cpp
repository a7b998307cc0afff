#include "corvel_engine/operational/operational_stay_record.h"

#include "corvel_engine/contracts/json_text_list.h"
#include "corvel_engine/contracts/stable_finance_id.h"
#include "corvel_engine/results/memory_prefetch.h"

namespace corvel::engine {

OperationalStayRecord::OperationalStayRecord(OperationalStayRecordFields fields) {
    auto data = std::make_shared<Data>(Data{std::move(fields), {}});
    d_ = data;
    data->compactJson = base::writeCompactJson(toJson());
}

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

void OperationalStayRecord::prefetchBody() const {
    prefetchWithHeader(d_.get(), sizeof(Data));
}

void OperationalStayRecord::prefetchIds() const {
    const OperationalStayRecordFields& f = d_->fields;
    for (const QString* id : {&f.stayId, &f.portfolioId, &f.propertyId}) {
        prefetchWithHeader(id->constData(), id->size() * 2);
    }
}

void OperationalStayRecord::prefetchCompactJson() const {
    prefetchText(d_->compactJson);
}

base::JsonObject OperationalStayRecord::toJson() const {
    return base::JsonObject{{"stay_id", d_->fields.stayId},
                            {"portfolio_id", d_->fields.portfolioId},
                            {"property_id", d_->fields.propertyId},
                            {"night_range", d_->fields.nightRange.toJson()},
                            {"completed_eligible", d_->fields.completedEligible},
                            {"state", base::enumText(d_->fields.state)},
                            {"property_archived", d_->fields.propertyArchived},
                            {"source_ids", jsonTextList(d_->fields.sourceIds)},
                            {"import_ids", jsonTextList(d_->fields.importIds)}};
}

}  // namespace corvel::engine
