#include "corvel_engine/contributions/core_contribution_decision.h"

#include "corvel_engine/contracts/json_text_list.h"
#include "corvel_engine/results/byte_cursor.h"
#include "corvel_engine/results/memory_prefetch.h"
#include "corvel_engine/scalars/scalar_bounds.h"

#include <limits>

namespace corvel::engine {

using namespace Qt::StringLiterals;

namespace {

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

CoreContributionDecision::CoreContributionDecision(CoreFinancialContribution contribution,
                                                   CoreContributionDecisionReason reason,
                                                   CoreMetricOperation operation,
                                                   std::optional<Money> applicableAmount,
                                                   Arena* arena) {
    const QByteArrayView head = contribution.decisionHeadMembers();
    const QByteArrayView tail = contribution.decisionTailMembers();
    Data data{
        std::move(contribution), reason, operation, std::move(applicableAmount), {}, head, tail};
    d_ = arena ? arena->make(std::move(data)) : std::make_shared<const Data>(std::move(data));
}

base::BigInteger CoreContributionDecision::signedMetricEffect() const {
    if (!d_->applicableAmount || d_->operation == CoreMetricOperation::none) {
        return 0;
    }
    const base::BigInteger units = toBigInt(d_->applicableAmount->minorUnits());
    return d_->operation == CoreMetricOperation::subtract ? base::BigInteger(-units) : units;
}

int CoreContributionDecision::compareTo(const CoreContributionDecision& other) const {
    if (int c = compareContributionInputOrder(d_->contribution, other.d_->contribution); c != 0) {
        return c;
    }
    // Wire texts are ASCII, so code-unit order is byte order.
    return sign(base::enumText(d_->reason).compare(base::enumText(other.d_->reason)));
}

base::JsonObject CoreContributionDecision::toJson() const {
    const CoreFinancialContribution& c = d_->contribution;
    const ScopeContributionProjection& p = c.projection();
    base::JsonObject json;
    json.insert(u"contribution_id"_s, p.contributionId());
    json.insert(u"original_record_id"_s, p.originalRecordId());
    json.insert(u"record_type"_s, c.recordType());
    json.insert(u"effective_date"_s, c.effectiveDate()
                                         ? base::JsonValue(c.effectiveDate()->toIso8601String())
                                         : base::JsonValue());
    if (c.coveragePeriod()) {
        json.insert(u"coverage_period"_s, c.coveragePeriod()->toJson());
    }
    if (c.componentId()) {
        json.insert(u"component_id"_s, *c.componentId());
    }
    if (c.sourceRevision()) {
        json.insert(u"source_revision"_s, *c.sourceRevision());
    }
    json.insert(u"property_id"_s, optionalJsonText(p.propertyId()));
    json.insert(u"group_id"_s, optionalJsonText(p.groupId()));
    json.insert(u"allocation_line_id"_s, optionalJsonText(p.allocationLineId()));
    json.insert(u"contribution_identity"_s, base::enumText(p.identity()));
    json.insert(u"treatment_id"_s, c.treatment().treatmentId());
    json.insert(u"category_id"_s, optionalJsonText(c.categoryId()));
    json.insert(u"source_amount"_s, c.amount().toJson());
    json.insert(u"applicable_amount"_s, d_->applicableAmount
                                            ? base::JsonValue(d_->applicableAmount->toJson())
                                            : base::JsonValue());
    json.insert(u"metric_operation"_s, base::enumText(d_->operation));
    json.insert(u"signed_metric_effect_minor_units"_s, toDecimalText(signedMetricEffect()));
    json.insert(u"included"_s, included());
    json.insert(u"reason"_s, base::enumText(d_->reason));
    json.insert(u"stage_b_result_id"_s, c.stageBResult()
                                            ? base::JsonValue(c.stageBResult()->resultId())
                                            : base::JsonValue());
    json.insert(u"source_ids"_s, jsonTextList(c.sourceIds()));
    json.insert(u"import_ids"_s, jsonTextList(c.importIds()));
    return json;
}

namespace {

// The members of a decision that only its contribution decides, written once
// per contribution and without the braces of an object.
QByteArray decisionMembersText(const CoreFinancialContribution& c,
                               void (*write)(CompactJsonBuilder&,
                                             const CoreFinancialContribution&)) {
    QByteArray text;
    CompactJsonBuilder json(text);
    json.beginObject();
    write(json, c);
    json.endObject();
    return text.mid(1, text.size() - 2);
}

void writeDecisionHeadMembers(CompactJsonBuilder& json, const CoreFinancialContribution& c) {
    const ScopeContributionProjection& p = c.projection();
    json.key("contribution_id");
    json.string(p.contributionId());
    json.key("original_record_id");
    json.string(p.originalRecordId());
    json.key("record_type");
    json.string(c.recordType());
    json.key("effective_date");
    if (c.effectiveDate()) {
        json.date(*c.effectiveDate());
    } else {
        json.null();
    }
    if (c.coveragePeriod()) {
        json.key("coverage_period");
        json.value(c.coveragePeriod()->toJson());
    }
    if (c.componentId()) {
        json.key("component_id");
        json.string(*c.componentId());
    }
    if (c.sourceRevision()) {
        json.key("source_revision");
        json.integer(*c.sourceRevision());
    }
    json.key("property_id");
    json.optionalString(p.propertyId());
    json.key("group_id");
    json.optionalString(p.groupId());
    json.key("allocation_line_id");
    json.optionalString(p.allocationLineId());
    json.key("contribution_identity");
    json.enumText(p.identity());
    json.key("treatment_id");
    json.string(c.treatment().treatmentId());
    json.key("category_id");
    json.optionalString(c.categoryId());
    json.key("source_amount");
    json.money(c.amount());
}

void writeDecisionTailMembers(CompactJsonBuilder& json, const CoreFinancialContribution& c) {
    json.key("stage_b_result_id");
    if (c.stageBResult()) {
        json.string(c.stageBResult()->resultId());
    } else {
        json.null();
    }
    json.key("source_ids");
    json.stringList(c.sourceIds());
    json.key("import_ids");
    json.stringList(c.importIds());
}

}  // namespace

QByteArray coreDecisionHeadMembers(const CoreFinancialContribution& contribution) {
    return decisionMembersText(contribution, writeDecisionHeadMembers);
}

QByteArray coreDecisionTailMembers(const CoreFinancialContribution& contribution) {
    return decisionMembersText(contribution, writeDecisionTailMembers);
}

namespace {

// The members of a decision's compact text, without the braces.
void appendCoreDecisionMembers(QByteArray& out, QByteArrayView head, QByteArrayView tail,
                               const Money* amount, CoreMetricOperation operationKind,
                               CoreContributionDecisionReason reasonKind) {
    const std::string_view operation = CompactJsonBuilder::wireText(operationKind);
    const std::string_view reason = CompactJsonBuilder::wireText(reasonKind);
    ByteCursor json(out, head.size() + tail.size() + ByteCursor::kMoneyBytes +
                             (amount ? amount->currencyCode().text().size() : 0) +
                             static_cast<qsizetype>(operation.size() + reason.size()) + 160);
    // The head and tail are never empty: they hold the contribution id and
    // the rental-use result id.
    json.put(head);
    json.put(QByteArrayView(",\"applicable_amount\":"));
    if (amount) {
        json.money(*amount);
    } else {
        json.put(QByteArrayView("null"));
    }
    json.put(QByteArrayView(",\"metric_operation\":\""));
    json.put(operation);
    json.put(QByteArrayView("\",\"signed_metric_effect_minor_units\":\""));
    const std::int64_t units = amount ? amount->minorUnits() : 0;
    if (operationKind == CoreMetricOperation::none || !amount) {
        json.put('0');
    } else if (operationKind == CoreMetricOperation::add) {
        json.decimal(units);
    } else if (units != std::numeric_limits<std::int64_t>::min()) {
        json.decimal(-units);
    } else {
        json.put(QByteArrayView("9223372036854775808"));
    }
    json.put(QByteArrayView("\",\"included\":"));
    json.put(QByteArrayView(isIncluded(reasonKind) ? "true" : "false"));
    json.put(QByteArrayView(",\"reason\":\""));
    json.put(reason);
    json.put(QByteArrayView("\","));
    json.put(tail);
}

}  // namespace

void CoreContributionDecision::writeCompactMembers(QByteArray& out) const {
    appendCoreDecisionMembers(out, d_->head, d_->tail,
                              d_->applicableAmount ? &*d_->applicableAmount : nullptr,
                              d_->operation, d_->reason);
}

CoreContributionDecision CoreContributionDecision::fromRow(const CoreDecisionRow& row,
                                                           Arena* arena) {
    return CoreContributionDecision(
        *row.contribution, row.reason, row.operation,
        row.applicableAmount ? std::optional<Money>(*row.applicableAmount) : std::nullopt, arena);
}

void CoreContributionDecision::appendRowJson(QByteArray& out, const CoreDecisionRow& row) {
    out.append('{');
    appendCoreDecisionMembers(out, QByteArrayView(row.head, row.headSize),
                              QByteArrayView(row.tail, row.tailSize), row.applicableAmount,
                              row.operation, row.reason);
    out.append('}');
}

void CoreContributionDecision::appendCompactMembers(CompactJsonBuilder& json) const {
    writeCompactMembers(json.openMembers());
}

void CoreContributionDecision::appendCompactJson(QByteArray& out) const {
    if (!d_->compactJson.isEmpty()) {
        out.append(d_->compactJson);
        return;
    }
    out.append('{');
    writeCompactMembers(out);
    out.append('}');
}

void CoreContributionDecision::prefetchBody() const {
    prefetchLines(d_.get(), sizeof(Data));
}

void CoreContributionDecision::prefetchTexts() const {
    if (d_->compactJson.isEmpty()) {
        prefetchLines(d_->head.data(), d_->head.size());
        prefetchLines(d_->tail.data(), d_->tail.size());
    } else {
        prefetchText(d_->compactJson);
    }
}

CoreContributionDecision CoreContributionDecision::withKeptCompactJson() const {
    if (!d_->compactJson.isEmpty()) {
        return *this;
    }
    Data kept = *d_;
    appendCompactJson(kept.compactJson);
    return CoreContributionDecision(std::make_shared<const Data>(std::move(kept)));
}

}  // namespace corvel::engine
