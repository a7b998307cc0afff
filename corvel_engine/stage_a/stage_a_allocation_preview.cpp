#include "corvel_engine/stage_a/stage_a_allocation_preview.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_engine/contracts/json_text_list.h"
#include "corvel_engine/scalars/scalar_bounds.h"

namespace corvel::engine {

namespace {

constexpr const char* kRecordAllocationPeriod = "not_applicable_record_allocation";

}  // namespace

StageAAllocationPreview StageAAllocationPreview::withFingerprint(QString fingerprint) const {
    StageAAllocationPreview copy = *this;
    copy.fingerprint_ = std::move(fingerprint);
    return copy;
}

base::JsonArray StageAAllocationPreview::writeSharesJson(const QList<StageAShare>& shares) {
    base::JsonArray array;
    array.reserve(shares.size());
    for (const StageAShare& share : shares) {
        array.append(share.toJson());
    }
    return array;
}

base::JsonObject StageAAllocationPreview::toJson(bool includeFingerprint) const {
    return writeJson(includeFingerprint, request_.toJson());
}

base::JsonObject StageAAllocationPreview::writeJson(bool includeFingerprint,
                                                    base::JsonValue request) const {
    base::BigInteger allocated;
    for (const StageAShare& share : shares_) {
        allocated += share.finalShare().bigMinorUnits();
    }
    base::JsonArray warningTexts;
    for (const StageAWarningCode warning : warnings_) {
        warningTexts.append(base::enumText(warning));
    }
    const base::JsonObject& scope = request_.targetSnapshot().toJson();

    base::JsonObject json;
    json.insert(QStringLiteral("schema_version"), QStringLiteral("stage-a-preview-v1"));
    json.insert(QStringLiteral("preview_id"), previewId_);
    json.insert(QStringLiteral("input_fingerprint"), inputFingerprint_);
    if (includeFingerprint) {
        json.insert(QStringLiteral("fingerprint"), fingerprint_);
    }
    json.insert(QStringLiteral("request"), std::move(request));
    json.insert(QStringLiteral("requested_scope"), scope);
    json.insert(QStringLiteral("resolved_scope"), scope);
    json.insert(QStringLiteral("requested_period"), QString::fromLatin1(kRecordAllocationPeriod));
    json.insert(QStringLiteral("resolved_period"), QString::fromLatin1(kRecordAllocationPeriod));
    json.insert(QStringLiteral("applicable_basis"), QStringLiteral("recorded_cost"));
    json.insert(QStringLiteral("shares"), sharesJson_);
    json.insert(QStringLiteral("retained_amount"),
                retainedAmount_ ? base::JsonValue(retainedAmount_->toJson()) : base::JsonValue());
    if (privateExcludedAmount_) {
        json.insert(QStringLiteral("private_excluded_amount"), privateExcludedAmount_->toJson());
    }
    json.insert(QStringLiteral("stable_remainder_order"), jsonTextList(stableRemainderOrder_));
    json.insert(QStringLiteral("remainder_winner_ids"), jsonTextList(remainderWinnerIds_));
    json.insert(QStringLiteral("warnings"), std::move(warningTexts));
    json.insert(QStringLiteral("retention_trace"),
                retentionTrace_ ? base::JsonValue(retentionTrace_->toJson()) : base::JsonValue());
    json.insert(QStringLiteral("calculation_version"), request_.calculationVersion().toJson());
    json.insert(QStringLiteral("apportionment_version"), apportionmentVersion_.toJson());

    base::JsonObject reconciliation;
    reconciliation.insert(QStringLiteral("original_minor_units"),
                          toDecimalText(request_.originalAmount().bigMinorUnits()));
    reconciliation.insert(QStringLiteral("allocated_minor_units"), toDecimalText(allocated));
    reconciliation.insert(
        QStringLiteral("retained_minor_units"),
        retainedAmount_ ? toDecimalText(retainedAmount_->bigMinorUnits()) : QStringLiteral("0"));
    if (privateExcludedAmount_) {
        reconciliation.insert(QStringLiteral("private_excluded_minor_units"),
                              toDecimalText(privateExcludedAmount_->bigMinorUnits()));
    }
    reconciliation.insert(QStringLiteral("original_counted_once"), true);
    reconciliation.insert(QStringLiteral("exact"), true);
    json.insert(QStringLiteral("reconciliation"), std::move(reconciliation));
    return json;
}

QByteArray StageAAllocationPreview::writeCanonicalJson(bool includeFingerprint) const {
    // Written with a null for the request, whose own text then takes its place: the request
    // is neither rebuilt as a tree nor written again. Every member before it is a string, in
    // which a quote is always escaped, so the first "request":null is the member itself.
    const QByteArray withoutRequest =
        base::writeCompactJson(base::JsonValue(writeJson(includeFingerprint, base::JsonValue())));
    constexpr QByteArrayView marker("\"request\":null");
    const qsizetype at = withoutRequest.indexOf(marker) + marker.size() - 4;
    const QByteArray& request = request_.toCanonicalJson();
    QByteArray text;
    text.reserve(withoutRequest.size() - 4 + request.size());
    text.append(QByteArrayView(withoutRequest).first(at));
    text.append(request);
    text.append(QByteArrayView(withoutRequest).sliced(at + 4));
    return text;
}

QByteArray StageAAllocationPreview::toCanonicalJson() const {
    return writeCanonicalJson(true);
}

QString StageAAllocationPreview::computeFingerprint() const {
    return base::Sha256::hexDigest(writeCanonicalJson(false));
}

}  // namespace corvel::engine
