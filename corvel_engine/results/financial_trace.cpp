#include "corvel_engine/results/financial_trace.h"

#include "corvel_engine/results/iso_date_text.h"
#include "corvel_engine/results/memory_prefetch.h"

#include "corvel_engine/contracts/json_text_list.h"
#include "corvel_engine/results/byte_cursor.h"
#include "corvel_engine/results/compact_json_builder.h"
#include "corvel_engine/scalars/scalar_bounds.h"

#include <algorithm>
#include <cstring>

namespace corvel::engine {

using namespace Qt::StringLiterals;

namespace {

constexpr const char* kFinancialTraceOperation = "financial_trace_create";

int signOf(int value) {
    return (value > 0) - (value < 0);
}

}  // namespace

FinanceContractResult<FinancialTrace> FinancialTrace::create(const FinancialTraceFields& fields) {
    const bool countInRange =
        !fields.signedCount || (*fields.signedCount >= ScalarBounds::signed64Minimum() &&
                                *fields.signedCount <= ScalarBounds::signed64Maximum());
    // Every malformed field is refused before an unknown treatment.
    if (!countInRange || fields.signedAmount.has_value() == fields.signedCount.has_value()) {
        return financeContractRejected(FinanceContractFailureCode::invalidTrace,
                                       kFinancialTraceOperation);
    }
    FinanceContractResult<std::shared_ptr<const Record>> record =
        FinancialTraceRecord::makeData(fields);
    if (!record) {
        return std::unexpected(record.error());
    }
    std::optional<std::int64_t> count;
    if (fields.signedCount) {
        count = toInt64Unchecked(*fields.signedCount);
    }
    Data data{.record = std::move(*record),
              .signedAmount = fields.signedAmount,
              .signedCount = count,
              .calculationVersion = fields.calculationVersion,
              .reason = fields.reason,
              .keptJson = {}};
    data.keepRecordText();
    return FinancialTrace(std::make_shared<const Data>(std::move(data)));
}

QString FinancialTrace::dateLabel() const {
    const Record& r = record();
    if (r.effectiveDate) {
        return isoDateText(*r.effectiveDate);
    }
    return QStringLiteral("Coverage ") + isoDateText(r.coveragePeriod->start()) +
           QStringLiteral(" through ") + isoDateText(r.coveragePeriod->end());
}

int FinancialTrace::compareTo(const FinancialTrace& other) const {
    const QByteArrayView a = d_->orderKey();
    const QByteArrayView b = other.d_->orderKey();
    const int c =
        std::memcmp(a.data(), b.data(), static_cast<std::size_t>(std::min(a.size(), b.size())));
    if (c != 0) {
        return signOf(c);
    }
    return signOf(static_cast<int>(a.size() > b.size()) - static_cast<int>(a.size() < b.size()));
}

base::JsonObject FinancialTrace::toJson() const {
    const Record& r = record();
    base::JsonObject json;
    json.insert(u"effective_date"_s, r.effectiveDate
                                         ? base::JsonValue(isoDateText(*r.effectiveDate))
                                         : base::JsonValue());
    if (r.coveragePeriod) {
        json.insert(u"coverage_period"_s, r.coveragePeriod->toJson());
    }
    if (r.componentId) {
        json.insert(u"component_id"_s, *r.componentId);
    }
    if (r.sourceRevision) {
        json.insert(u"source_revision"_s, *r.sourceRevision);
    }
    json.insert(u"record_type"_s, r.recordType);
    json.insert(u"record_id"_s, r.recordId);
    json.insert(u"property_id"_s, optionalJsonText(r.propertyId));
    json.insert(u"signed_amount"_s,
                d_->signedAmount ? base::JsonValue(d_->signedAmount->toJson()) : base::JsonValue());
    json.insert(u"signed_count"_s, d_->signedCount
                                       ? base::JsonValue(QString::number(*d_->signedCount))
                                       : base::JsonValue());
    json.insert(u"treatment_id"_s, optionalJsonText(r.treatmentId));
    json.insert(u"category_id"_s, optionalJsonText(r.categoryId));
    json.insert(u"contribution_identity"_s, base::enumText(r.identity));
    json.insert(u"allocation_line_id"_s, optionalJsonText(r.allocationLineId));
    json.insert(u"stage_b_result_id"_s, optionalJsonText(r.stageBResultId));
    json.insert(u"source_ids"_s, jsonTextList(r.sourceIds));
    json.insert(u"import_ids"_s, jsonTextList(r.importIds));
    json.insert(u"stay_ids"_s, jsonTextList(r.stayIds));
    json.insert(u"calculation_version"_s, d_->calculationVersion.toJson());
    json.insert(u"reason"_s, base::enumText(d_->reason));
    return json;
}

namespace {

// The compact text of a trace from its record's text and its own members.
void appendFinancialTraceJson(QByteArray& out, QByteArrayView head, QByteArrayView middle,
                              const Money* signedAmount,
                              const std::optional<std::int64_t>& signedCount,
                              const CalculationVersion& calculationVersion, TraceReason reason) {
    const QByteArray& version = CompactJsonBuilder::calculationVersionText(calculationVersion);
    const std::string_view reasonText = CompactJsonBuilder::wireText(reason);
    ByteCursor json(out, head.size() + middle.size() + version.size() +
                             static_cast<qsizetype>(reasonText.size()) + ByteCursor::kMoneyBytes +
                             (signedAmount ? signedAmount->currencyCode().text().size() : 0) +
                             80);
    json.put(head);
    if (signedAmount) {
        json.money(*signedAmount);
    } else {
        json.put(QByteArrayView("null"));
    }
    json.put(QByteArrayView(",\"signed_count\":"));
    if (signedCount) {
        json.put('"');
        json.decimal(*signedCount);
        json.put('"');
    } else {
        json.put(QByteArrayView("null"));
    }
    json.put(middle);
    json.put(version);
    json.put(QByteArrayView(",\"reason\":\""));
    json.put(reasonText);
    json.put(QByteArrayView("\"}"));
}

}  // namespace

void FinancialTrace::writeCompactJson(QByteArray& out) const {
    const Data& d = *d_;
    appendFinancialTraceJson(out, d.head(), d.middle(),
                             d.signedAmount ? &*d.signedAmount : nullptr, d.signedCount,
                             d.calculationVersion, d.reason);
}

void FinancialTrace::appendRowJson(QByteArray& out, const FinancialTraceRow& row,
                                   const CalculationVersion& calculationVersion) {
    static const std::optional<std::int64_t> noCount;
    appendFinancialTraceJson(out, row.head(), row.middle(), row.signedAmount, noCount,
                             calculationVersion, row.reason);
}

QByteArray FinancialTrace::compactJson() const {
    if (!d_->keptJson.isEmpty()) {
        return d_->keptJson;
    }
    QByteArray out;
    writeCompactJson(out);
    return out;
}

void FinancialTrace::appendCompactJson(QByteArray& out) const {
    if (!d_->keptJson.isEmpty()) {
        out.append(d_->keptJson);
    } else {
        writeCompactJson(out);
    }
}

void FinancialTrace::prefetchRecord() const {
    // Writers and comparisons read only the trace's own body and the record's text.
    prefetchLines(d_.get(), sizeof(Data));
}

void FinancialTrace::prefetchText() const {
    if (d_->keptJson.isEmpty()) {
        prefetchLines(d_->recordText.data(), d_->middleEnd);
    } else {
        engine::prefetchText(d_->keptJson);
    }
}

void FinancialTrace::prefetchOrderKey() const {
    const QByteArrayView key = d_->orderKey();
    prefetchLines(key.data(), key.size());
}

FinancialTrace FinancialTrace::withKeptCompactJson() const {
    if (!d_->keptJson.isEmpty()) {
        return *this;
    }
    Data kept = *d_;
    kept.keptJson = compactJson();
    return FinancialTrace(std::make_shared<const Data>(std::move(kept)));
}

}  // namespace corvel::engine
