#include "corvel_engine/results/financial_trace_record.h"

#include "corvel_engine/contracts/stable_finance_id.h"
#include "corvel_engine/results/compact_json_builder.h"
#include "corvel_engine/results/financial_trace.h"
#include "corvel_engine/results/memory_prefetch.h"
#include "corvel_engine/treatments/financial_treatment_catalog.h"

namespace corvel::engine {

namespace {

constexpr const char* kFinancialTraceRecordOperation = "financial_trace_create";

}  // namespace

template <typename Fields>
FinanceContractResult<std::shared_ptr<const FinancialTraceRecord::Data>>
FinancialTraceRecord::makeData(const Fields& fields) {
    const auto invalid = [] {
        return financeContractRejected(FinanceContractFailureCode::invalidTrace,
                                       kFinancialTraceRecordOperation);
    };
    if (fields.sourceRevision && *fields.sourceRevision < 1) {
        return invalid();
    }
    if (fields.effectiveDate.has_value() == fields.coveragePeriod.has_value()) {
        return invalid();
    }
    if (!stableWhenPresent(fields.componentId) || !isStableFinanceId(fields.recordType) ||
        !isStableFinanceId(fields.recordId) || !stableWhenPresent(fields.propertyId) ||
        !stableWhenPresent(fields.categoryId) || !stableWhenPresent(fields.allocationLineId) ||
        !stableWhenPresent(fields.stageBResultId)) {
        return invalid();
    }
    std::optional<QList<QString>> sourceIds = canonicalStableIds(fields.sourceIds);
    std::optional<QList<QString>> importIds = canonicalStableIds(fields.importIds);
    std::optional<QList<QString>> stayIds = canonicalStableIds(fields.stayIds);
    if (!sourceIds || !importIds || !stayIds ||
        (fields.identity == ContributionIdentity::allocation && !fields.allocationLineId)) {
        return invalid();
    }
    if (fields.treatmentId && !FinancialTreatmentCatalog::lookup(*fields.treatmentId)) {
        return financeContractRejected(FinanceContractFailureCode::unknownTreatment,
                                       kFinancialTraceRecordOperation);
    }
    auto data = std::make_shared<Data>(Data{.effectiveDate = fields.effectiveDate,
                                            .coveragePeriod = fields.coveragePeriod,
                                            .componentId = fields.componentId,
                                            .sourceRevision = fields.sourceRevision,
                                            .recordType = fields.recordType,
                                            .recordId = fields.recordId,
                                            .propertyId = fields.propertyId,
                                            .treatmentId = fields.treatmentId,
                                            .categoryId = fields.categoryId,
                                            .identity = fields.identity,
                                            .allocationLineId = fields.allocationLineId,
                                            .stageBResultId = fields.stageBResultId,
                                            .sourceIds = std::move(*sourceIds),
                                            .importIds = std::move(*importIds),
                                            .stayIds = std::move(*stayIds),
                                            .text = {},
                                            .headEnd = 0,
                                            .middleEnd = 0});
    Data& d = *data;
    d.text.reserve(512);
    {
        CompactJsonBuilder json(d.text);
        json.beginObject();
        json.key("effective_date");
        if (d.effectiveDate) {
            json.date(*d.effectiveDate);
        } else {
            json.null();
        }
        if (d.coveragePeriod) {
            json.key("coverage_period");
            json.value(d.coveragePeriod->toJson());
        }
        if (d.componentId) {
            json.key("component_id");
            json.string(*d.componentId);
        }
        if (d.sourceRevision) {
            json.key("source_revision");
            json.integer(*d.sourceRevision);
        }
        json.key("record_type");
        json.string(d.recordType);
        json.key("record_id");
        json.string(d.recordId);
        json.key("property_id");
        json.optionalString(d.propertyId);
        json.key("signed_amount");
    }
    d.headEnd = d.text.size();
    {
        // Opened as an object for the commas between members; its brace
        // becomes the comma after the signed count.
        CompactJsonBuilder json(d.text);
        json.beginObject();
        d.text[d.headEnd] = ',';
        json.key("treatment_id");
        json.optionalString(d.treatmentId);
        json.key("category_id");
        json.optionalString(d.categoryId);
        json.key("contribution_identity");
        json.enumText(d.identity);
        json.key("allocation_line_id");
        json.optionalString(d.allocationLineId);
        json.key("stage_b_result_id");
        json.optionalString(d.stageBResultId);
        json.key("source_ids");
        json.stringList(d.sourceIds);
        json.key("import_ids");
        json.stringList(d.importIds);
        json.key("stay_ids");
        json.stringList(d.stayIds);
        json.key("calculation_version");
    }
    d.middleEnd = d.text.size();
    const LocalDate& date = d.effectiveDate ? *d.effectiveDate : d.coveragePeriod->start();
    const auto ymd =
        static_cast<std::uint32_t>(date.year() * 10000 + date.month() * 100 + date.day());
    for (int shift = 24; shift >= 0; shift -= 8) {
        d.text.append(static_cast<char>((ymd >> shift) & 0xFF));
    }
    static const QString empty;
    for (const QString* id : std::initializer_list<const QString*>{
             &d.recordType, &d.recordId, d.componentId ? &*d.componentId : &empty,
             d.allocationLineId ? &*d.allocationLineId : &empty}) {
        for (const QChar ch : *id) {
            d.text.append(static_cast<char>(ch.unicode()));
        }
        d.text.append('\0');
    }
    return std::shared_ptr<const Data>(std::move(data));
}

template FinanceContractResult<std::shared_ptr<const FinancialTraceRecord::Data>>
FinancialTraceRecord::makeData(const FinancialTraceRecordFields& fields);
template FinanceContractResult<std::shared_ptr<const FinancialTraceRecord::Data>>
FinancialTraceRecord::makeData(const FinancialTraceFields& fields);

FinanceContractResult<FinancialTraceRecord> FinancialTraceRecord::create(
    const FinancialTraceRecordFields& fields) {
    FinanceContractResult<std::shared_ptr<const Data>> data = makeData(fields);
    if (!data) {
        return std::unexpected(data.error());
    }
    return FinancialTraceRecord(std::move(*data));
}

void FinancialTraceRecord::prefetchBody() const {
    // The shared count a trace's copy of the pointer writes, and the text's
    // place and parts a trace keeps.
    prefetchWithHeader(d_.get(), 16);
    const auto* text = reinterpret_cast<const char*>(&d_->text);
    prefetchLines(text, reinterpret_cast<const char*>(&d_->middleEnd + 1) - text);
}

FinancialTrace FinancialTraceRecord::trace(TraceReason reason, const Money& signedAmount,
                                           const CalculationVersion& calculationVersion,
                                           FinancialTraceArena* arena) const {
    FinancialTrace::Data data{.record = d_,
                              .signedAmount = signedAmount,
                              .signedCount = std::nullopt,
                              .calculationVersion = calculationVersion,
                              .reason = reason,
                              .keptJson = {}};
    data.keepRecordText();
    return FinancialTrace(arena ? arena->arena_.make(std::move(data))
                                : std::make_shared<const FinancialTrace::Data>(std::move(data)));
}

}  // namespace corvel::engine
