#include "corvel_engine/results/financial_trace.h"

#include "corvel_engine/results/iso_date_text.h"

#include "corvel_engine/contracts/json_text_list.h"
#include "corvel_engine/contracts/stable_finance_id.h"
#include "corvel_engine/results/compact_json_builder.h"
#include "corvel_engine/scalars/scalar_bounds.h"
#include "corvel_engine/treatments/financial_treatment_catalog.h"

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
    const std::optional<QList<QString>> sourceIds = canonicalStableIds(fields.sourceIds);
    const std::optional<QList<QString>> importIds = canonicalStableIds(fields.importIds);
    const std::optional<QList<QString>> stayIds = canonicalStableIds(fields.stayIds);
    const bool countInRange =
        !fields.signedCount || (*fields.signedCount >= ScalarBounds::signed64Minimum() &&
                                *fields.signedCount <= ScalarBounds::signed64Maximum());
    const auto invalid = [] {
        return financeContractRejected(FinanceContractFailureCode::invalidTrace,
                                       kFinancialTraceOperation);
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
    if (!sourceIds || !importIds || !stayIds || !countInRange ||
        fields.signedAmount.has_value() == fields.signedCount.has_value() ||
        (fields.identity == ContributionIdentity::allocation && !fields.allocationLineId)) {
        return invalid();
    }
    if (fields.treatmentId && !FinancialTreatmentCatalog::lookup(*fields.treatmentId)) {
        return financeContractRejected(FinanceContractFailureCode::unknownTreatment,
                                       kFinancialTraceOperation);
    }
    std::optional<std::int64_t> count;
    if (fields.signedCount) {
        count = toInt64Unchecked(*fields.signedCount);
    }
    auto data = std::make_shared<Data>(Data{.effectiveDate = fields.effectiveDate,
                                            .coveragePeriod = fields.coveragePeriod,
                                            .componentId = fields.componentId,
                                            .sourceRevision = fields.sourceRevision,
                                            .recordType = fields.recordType,
                                            .recordId = fields.recordId,
                                            .propertyId = fields.propertyId,
                                            .signedAmount = fields.signedAmount,
                                            .signedCount = count,
                                            .treatmentId = fields.treatmentId,
                                            .categoryId = fields.categoryId,
                                            .identity = fields.identity,
                                            .allocationLineId = fields.allocationLineId,
                                            .stageBResultId = fields.stageBResultId,
                                            .sourceIds = std::move(*sourceIds),
                                            .importIds = std::move(*importIds),
                                            .stayIds = std::move(*stayIds),
                                            .calculationVersion = fields.calculationVersion,
                                            .reason = fields.reason,
                                            .compactJson = {},
                                            .orderKey = {}});
    data->compactJson = writeCompactJson(*data);
    data->orderKey = writeOrderKey(*data);
    return FinancialTrace(std::move(data));
}

QString FinancialTrace::dateLabel() const {
    if (d_->effectiveDate) {
        return isoDateText(*d_->effectiveDate);
    }
    return QStringLiteral("Coverage ") + isoDateText(d_->coveragePeriod->start()) +
           QStringLiteral(" through ") + isoDateText(d_->coveragePeriod->end());
}

QByteArray FinancialTrace::writeOrderKey(const Data& d) {
    const LocalDate& date = d.effectiveDate ? *d.effectiveDate : d.coveragePeriod->start();
    const auto ymd =
        static_cast<std::uint32_t>(date.year() * 10000 + date.month() * 100 + date.day());
    QByteArray key;
    key.reserve(4 + d.recordType.size() + d.recordId.size() + 24);
    for (int shift = 24; shift >= 0; shift -= 8) {
        key.append(static_cast<char>((ymd >> shift) & 0xFF));
    }
    const auto text = [&key](const QString& id) {
        key.append(id.toLatin1());
        key.append('\0');
    };
    static const QString empty;
    text(d.recordType);
    text(d.recordId);
    text(d.componentId.value_or(empty));
    text(d.allocationLineId.value_or(empty));
    return key;
}

int FinancialTrace::compareTo(const FinancialTrace& other) const {
    const QByteArray& a = d_->orderKey;
    const QByteArray& b = other.d_->orderKey;
    const int c = std::memcmp(a.constData(), b.constData(),
                              static_cast<std::size_t>(std::min(a.size(), b.size())));
    if (c != 0) {
        return signOf(c);
    }
    return signOf(static_cast<int>(a.size() > b.size()) - static_cast<int>(a.size() < b.size()));
}

base::JsonObject FinancialTrace::toJson() const {
    base::JsonObject json;
    json.insert(u"effective_date"_s, d_->effectiveDate
                                         ? base::JsonValue(isoDateText(*d_->effectiveDate))
                                         : base::JsonValue());
    if (d_->coveragePeriod) {
        json.insert(u"coverage_period"_s, d_->coveragePeriod->toJson());
    }
    if (d_->componentId) {
        json.insert(u"component_id"_s, *d_->componentId);
    }
    if (d_->sourceRevision) {
        json.insert(u"source_revision"_s, *d_->sourceRevision);
    }
    json.insert(u"record_type"_s, d_->recordType);
    json.insert(u"record_id"_s, d_->recordId);
    json.insert(u"property_id"_s, optionalJsonText(d_->propertyId));
    json.insert(u"signed_amount"_s,
                d_->signedAmount ? base::JsonValue(d_->signedAmount->toJson()) : base::JsonValue());
    json.insert(u"signed_count"_s, d_->signedCount
                                       ? base::JsonValue(QString::number(*d_->signedCount))
                                       : base::JsonValue());
    json.insert(u"treatment_id"_s, optionalJsonText(d_->treatmentId));
    json.insert(u"category_id"_s, optionalJsonText(d_->categoryId));
    json.insert(u"contribution_identity"_s, base::enumText(d_->identity));
    json.insert(u"allocation_line_id"_s, optionalJsonText(d_->allocationLineId));
    json.insert(u"stage_b_result_id"_s, optionalJsonText(d_->stageBResultId));
    json.insert(u"source_ids"_s, jsonTextList(d_->sourceIds));
    json.insert(u"import_ids"_s, jsonTextList(d_->importIds));
    json.insert(u"stay_ids"_s, jsonTextList(d_->stayIds));
    json.insert(u"calculation_version"_s, d_->calculationVersion.toJson());
    json.insert(u"reason"_s, base::enumText(d_->reason));
    return json;
}

QByteArray FinancialTrace::writeCompactJson(const Data& d) {
    QByteArray out;
    out.reserve(640);
    CompactJsonBuilder json(out);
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
    if (d.signedAmount) {
        json.money(*d.signedAmount);
    } else {
        json.null();
    }
    json.key("signed_count");
    if (d.signedCount) {
        json.integerString(*d.signedCount);
    } else {
        json.null();
    }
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
    json.calculationVersion(d.calculationVersion);
    json.key("reason");
    json.enumText(d.reason);
    json.endObject();
    return out;
}

}  // namespace corvel::engine
