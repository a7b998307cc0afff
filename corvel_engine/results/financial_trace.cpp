#include "corvel_engine/results/financial_trace.h"

#include "corvel_engine/results/iso_date_text.h"

#include "corvel_engine/contracts/json_text_list.h"
#include "corvel_engine/contracts/stable_finance_id.h"
#include "corvel_engine/results/compact_json_builder.h"
#include "corvel_engine/scalars/scalar_bounds.h"
#include "corvel_engine/treatments/financial_treatment_catalog.h"

namespace corvel::engine {

using namespace Qt::StringLiterals;

namespace {

constexpr const char* kFinancialTraceOperation = "financial_trace_create";

int compareOptionalText(const std::optional<QString>& a, const std::optional<QString>& b) {
    static const QString empty;
    return QString::compare(a ? *a : empty, b ? *b : empty, Qt::CaseSensitive);
}

int signOf(int value) {
    return (value > 0) - (value < 0);
}

}  // namespace

FinancialTrace::FinancialTrace(const FinancialTraceFields& fields, QList<QString> sourceIds,
                               QList<QString> importIds, QList<QString> stayIds,
                               std::optional<std::int64_t> signedCount)
    : effectiveDate_(fields.effectiveDate),
      coveragePeriod_(fields.coveragePeriod),
      componentId_(fields.componentId),
      sourceRevision_(fields.sourceRevision),
      recordType_(fields.recordType),
      recordId_(fields.recordId),
      propertyId_(fields.propertyId),
      signedAmount_(fields.signedAmount),
      signedCount_(signedCount),
      treatmentId_(fields.treatmentId),
      categoryId_(fields.categoryId),
      identity_(fields.identity),
      allocationLineId_(fields.allocationLineId),
      stageBResultId_(fields.stageBResultId),
      sourceIds_(std::move(sourceIds)),
      importIds_(std::move(importIds)),
      stayIds_(std::move(stayIds)),
      calculationVersion_(fields.calculationVersion),
      reason_(fields.reason) {}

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
    return FinancialTrace(fields, *sourceIds, *importIds, *stayIds, count);
}

QString FinancialTrace::dateLabel() const {
    if (effectiveDate_) {
        return isoDateText(*effectiveDate_);
    }
    return QStringLiteral("Coverage ") + isoDateText(coveragePeriod_->start()) +
           QStringLiteral(" through ") + isoDateText(coveragePeriod_->end());
}

int FinancialTrace::compareTo(const FinancialTrace& other) const {
    if (int c = dateKey().compareTo(other.dateKey()); c != 0) {
        return signOf(c);
    }
    if (int c = QString::compare(recordType_, other.recordType_, Qt::CaseSensitive); c != 0) {
        return signOf(c);
    }
    if (int c = QString::compare(recordId_, other.recordId_, Qt::CaseSensitive); c != 0) {
        return signOf(c);
    }
    if (int c = compareOptionalText(componentId_, other.componentId_); c != 0) {
        return signOf(c);
    }
    return signOf(compareOptionalText(allocationLineId_, other.allocationLineId_));
}

base::JsonObject FinancialTrace::toJson() const {
    base::JsonObject json;
    json.insert(u"effective_date"_s,
                effectiveDate_ ? base::JsonValue(isoDateText(*effectiveDate_)) : base::JsonValue());
    if (coveragePeriod_) {
        json.insert(u"coverage_period"_s, coveragePeriod_->toJson());
    }
    if (componentId_) {
        json.insert(u"component_id"_s, *componentId_);
    }
    if (sourceRevision_) {
        json.insert(u"source_revision"_s, *sourceRevision_);
    }
    json.insert(u"record_type"_s, recordType_);
    json.insert(u"record_id"_s, recordId_);
    json.insert(u"property_id"_s, optionalJsonText(propertyId_));
    json.insert(u"signed_amount"_s,
                signedAmount_ ? base::JsonValue(signedAmount_->toJson()) : base::JsonValue());
    json.insert(u"signed_count"_s,
                signedCount_ ? base::JsonValue(QString::number(*signedCount_)) : base::JsonValue());
    json.insert(u"treatment_id"_s, optionalJsonText(treatmentId_));
    json.insert(u"category_id"_s, optionalJsonText(categoryId_));
    json.insert(u"contribution_identity"_s, base::enumText(identity_));
    json.insert(u"allocation_line_id"_s, optionalJsonText(allocationLineId_));
    json.insert(u"stage_b_result_id"_s, optionalJsonText(stageBResultId_));
    json.insert(u"source_ids"_s, jsonTextList(sourceIds_));
    json.insert(u"import_ids"_s, jsonTextList(importIds_));
    json.insert(u"stay_ids"_s, jsonTextList(stayIds_));
    json.insert(u"calculation_version"_s, calculationVersion_.toJson());
    json.insert(u"reason"_s, base::enumText(reason_));
    return json;
}

void FinancialTrace::appendCompactJson(QByteArray& out) const {
    CompactJsonBuilder json(out);
    json.beginObject();
    json.key("effective_date");
    if (effectiveDate_) {
        json.date(*effectiveDate_);
    } else {
        json.null();
    }
    if (coveragePeriod_) {
        json.key("coverage_period");
        json.value(coveragePeriod_->toJson());
    }
    if (componentId_) {
        json.key("component_id");
        json.string(*componentId_);
    }
    if (sourceRevision_) {
        json.key("source_revision");
        json.integer(*sourceRevision_);
    }
    json.key("record_type");
    json.string(recordType_);
    json.key("record_id");
    json.string(recordId_);
    json.key("property_id");
    json.optionalString(propertyId_);
    json.key("signed_amount");
    if (signedAmount_) {
        json.money(*signedAmount_);
    } else {
        json.null();
    }
    json.key("signed_count");
    if (signedCount_) {
        json.string(QString::number(*signedCount_));
    } else {
        json.null();
    }
    json.key("treatment_id");
    json.optionalString(treatmentId_);
    json.key("category_id");
    json.optionalString(categoryId_);
    json.key("contribution_identity");
    json.string(base::enumText(identity_));
    json.key("allocation_line_id");
    json.optionalString(allocationLineId_);
    json.key("stage_b_result_id");
    json.optionalString(stageBResultId_);
    json.key("source_ids");
    json.stringList(sourceIds_);
    json.key("import_ids");
    json.stringList(importIds_);
    json.key("stay_ids");
    json.stringList(stayIds_);
    json.key("calculation_version");
    json.calculationVersion(calculationVersion_);
    json.key("reason");
    json.string(base::enumText(reason_));
    json.endObject();
}

}  // namespace corvel::engine
