#include "corvel_engine/contributions/core_contribution_decision.h"

#include "corvel_engine/contracts/json_text_list.h"
#include "corvel_engine/scalars/scalar_bounds.h"

namespace corvel::engine {

namespace {

base::JsonValue optionalText(const std::optional<QString>& text) {
    return text ? base::JsonValue(*text) : base::JsonValue();
}

int sign(int value) {
    return (value > 0) - (value < 0);
}

int compareText(const QString& a, const QString& b) {
    return sign(QString::compare(a, b, Qt::CaseSensitive));
}

const QString& orEmpty(const std::optional<QString>& text) {
    static const QString empty;
    return text ? *text : empty;
}

}  // namespace

int compareContributionInputOrder(const CoreFinancialContribution& a,
                                  const CoreFinancialContribution& b) {
    if (int c = a.dateKey().compareTo(b.dateKey()); c != 0) {
        return sign(c);
    }
    if (int c = compareText(a.recordType(), b.recordType()); c != 0) {
        return c;
    }
    if (int c = compareText(a.projection().originalRecordId(), b.projection().originalRecordId());
        c != 0) {
        return c;
    }
    if (int c = compareText(orEmpty(a.projection().allocationLineId()),
                            orEmpty(b.projection().allocationLineId()));
        c != 0) {
        return c;
    }
    return compareText(a.contributionId(), b.contributionId());
}

mpz_class CoreContributionDecision::signedMetricEffect() const {
    if (!applicableAmount_ || operation_ == CoreMetricOperation::none) {
        return 0;
    }
    const mpz_class units = toBigInt(applicableAmount_->minorUnits());
    return operation_ == CoreMetricOperation::subtract ? mpz_class(-units) : units;
}

int CoreContributionDecision::compareTo(const CoreContributionDecision& other) const {
    if (int c = compareContributionInputOrder(contribution_, other.contribution_); c != 0) {
        return c;
    }
    // Wire texts are ASCII, so byte order is code-unit order.
    return sign(enum_text_detail::entryOf(reason_).wire.compare(
        enum_text_detail::entryOf(other.reason_).wire));
}

base::JsonObject CoreContributionDecision::toJson() const {
    const CoreFinancialContribution& c = contribution_;
    const ScopeContributionProjection& p = c.projection();
    base::JsonObject json;
    json.insert("contribution_id", p.contributionId());
    json.insert("original_record_id", p.originalRecordId());
    json.insert("record_type", c.recordType());
    json.insert("effective_date", c.effectiveDate()
                                      ? base::JsonValue(c.effectiveDate()->toIso8601String())
                                      : base::JsonValue());
    if (c.coveragePeriod()) {
        json.insert("coverage_period", c.coveragePeriod()->toJson());
    }
    if (c.componentId()) {
        json.insert("component_id", *c.componentId());
    }
    if (c.sourceRevision()) {
        json.insert("source_revision", *c.sourceRevision());
    }
    json.insert("property_id", optionalText(p.propertyId()));
    json.insert("group_id", optionalText(p.groupId()));
    json.insert("allocation_line_id", optionalText(p.allocationLineId()));
    json.insert("contribution_identity", wireText(p.identity()));
    json.insert("treatment_id", c.treatment().treatmentId());
    json.insert("category_id", optionalText(c.categoryId()));
    json.insert("source_amount", c.amount().toJson());
    json.insert("applicable_amount", applicableAmount_
                                         ? base::JsonValue(applicableAmount_->toJson())
                                         : base::JsonValue());
    json.insert("metric_operation", wireText(operation_));
    json.insert("signed_metric_effect_minor_units", toDecimalText(signedMetricEffect()));
    json.insert("included", included());
    json.insert("reason", wireText(reason_));
    json.insert("stage_b_result_id", c.stageBResult()
                                         ? base::JsonValue(c.stageBResult()->resultId())
                                         : base::JsonValue());
    json.insert("source_ids", jsonTextList(c.sourceIds()));
    json.insert("import_ids", jsonTextList(c.importIds()));
    return json;
}

}  // namespace corvel::engine
