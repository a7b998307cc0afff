#include "corvel_domain/income/income_group_edit.h"

#include "corvel_domain/expenses/record_text_rules.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_base/json/json.h"

#include <algorithm>
#include <utility>

namespace corvel::domain {

using base::JsonArray;
using base::JsonObject;
using base::JsonValue;

namespace {

template <typename T>
JsonValue optionalText(const std::optional<T>& value) {
    return value ? JsonValue(*value) : JsonValue();
}

QList<QString> distinct(const QList<QString>& codes) {
    QList<QString> out;
    for (const QString& code : codes) {
        if (!out.contains(code)) {
            out.append(code);
        }
    }
    return out;
}

JsonArray sortedTexts(QList<QString> codes) {
    codes = distinct(codes);
    std::sort(codes.begin(), codes.end());
    JsonArray out;
    for (const QString& code : codes) {
        out.append(code);
    }
    return out;
}

QString digestOf(const JsonObject& object) {
    return base::Sha256::hexDigest(base::writeCompactJson(object));
}

JsonValue metadataJson(const std::optional<IncomeGroupMetadataEdit>& edit) {
    if (!edit) {
        return JsonValue();
    }
    return JsonObject{
        {QStringLiteral("source_kind"),
         edit->sourceKind ? JsonValue(base::enumText(*edit->sourceKind)) : JsonValue()},
        {QStringLiteral("source_label"), optionalText(edit->sourceLabel)},
        {QStringLiteral("external_reference"), optionalText(edit->externalReference)},
        {QStringLiteral("notes"), optionalText(edit->notes)},
        {QStringLiteral("platform_id"),
         edit->platformId ? JsonValue(edit->platformId->text()) : JsonValue()},
    };
}

JsonObject stayJson(const IncomeStayEditInput& stay) {
    return JsonObject{
        {QStringLiteral("id"), stay.stayId.text()},
        {QStringLiteral("version"), stay.version},
        {QStringLiteral("property"), stay.propertyId.text()},
        {QStringLiteral("check_in"), stay.checkIn.text()},
        {QStringLiteral("check_out"), stay.checkOut.text()},
        // Without it a lifecycle change would commit against a preview of another lifecycle.
        {QStringLiteral("lifecycle"), base::enumText(stay.lifecycle)},
    };
}

}  // namespace

IncomeGroupEditImpact::IncomeGroupEditImpact(LocalDate firstDateBefore, LocalDate lastDateBefore,
                                             LocalDate firstDateAfter, LocalDate lastDateAfter,
                                             bool placementChanged,
                                             bool nightlyResolutionRequired,
                                             const QList<QString>& relations)
    : firstDateBefore_(std::move(firstDateBefore)),
      lastDateBefore_(std::move(lastDateBefore)),
      firstDateAfter_(std::move(firstDateAfter)),
      lastDateAfter_(std::move(lastDateAfter)),
      placementChanged_(placementChanged),
      nightlyResolutionRequired_(nightlyResolutionRequired),
      relations_(distinct(relations)) {
    std::sort(relations_.begin(), relations_.end());
}

QString IncomeGroupEditPreview::fingerprintOf(const PreviewIncomeGroupEditCommand& request,
                                              const QString& sourceRevision,
                                              const QList<QString>& blockingCodes) {
    JsonArray components;
    for (const IncomeAdditionalComponentEdit& component : request.additionalComponents) {
        components.append(JsonObject{
            {QStringLiteral("component"), base::enumText(component.componentKind)},
            {QStringLiteral("treatment"), component.treatment},
            {QStringLiteral("amount_minor"), int64Text(component.amountMinor)},
            {QStringLiteral("date"), component.transactionDate.text()},
        });
    }
    JsonArray transactions;
    for (const IncomeTransactionEditInput& edit : request.transactionEdits) {
        transactions.append(JsonObject{
            {QStringLiteral("id"), edit.transactionId.text()},
            {QStringLiteral("version"), edit.version},
            {QStringLiteral("property"), edit.propertyId.text()},
            {QStringLiteral("date"), edit.transactionDate.text()},
            {QStringLiteral("amount_minor"), int64Text(edit.amount)},
            {QStringLiteral("treatment"), edit.treatment},
            {QStringLiteral("replace_payout_breakdown"), edit.replacePayoutBreakdown},
            {QStringLiteral("payout_breakdown"),
             edit.payoutBreakdown ? JsonValue(edit.payoutBreakdown->toJson()) : JsonValue()},
        });
    }
    const JsonObject object{
        {QStringLiteral("portfolio"), request.portfolioId.text()},
        {QStringLiteral("group"), request.groupId.text()},
        {QStringLiteral("expected_revision"), request.expectedRevision},
        {QStringLiteral("metadata"), metadataJson(request.metadataEdit)},
        {QStringLiteral("components"), components},
        {QStringLiteral("stay_review_only"), request.stayReviewOnly},
        {QStringLiteral("accept_overlap"), request.acceptOverlappingStays},
        {QStringLiteral("transactions"), transactions},
        {QStringLiteral("stay"),
         request.stayEdit ? JsonValue(stayJson(*request.stayEdit)) : JsonValue()},
        {QStringLiteral("nightly_resolution"), base::enumValueName(request.nightlyResolution)},
        {QStringLiteral("source_revision"), sourceRevision},
        {QStringLiteral("blocking"), sortedTexts(blockingCodes)},
    };
    return digestOf(object);
}

IncomeGroupEditPreview::IncomeGroupEditPreview(const PreviewIncomeGroupEditCommand& request,
                                               QList<IncomeStayEditInput> otherAffectedStays,
                                               IncomeGroupDetailRecord current,
                                               IncomeGroupEditImpact impact,
                                               QString sourceRevision,
                                               QList<QString> blockingCodes, QString fingerprint)
    : metadataEdit_(request.metadataEdit),
      additionalComponents_(request.additionalComponents),
      stayReviewOnly_(request.stayReviewOnly),
      acceptOverlappingStays_(request.acceptOverlappingStays),
      otherAffectedStays_(std::move(otherAffectedStays)),
      current_(std::move(current)),
      transactionEdits_(request.transactionEdits),
      stayEdit_(request.stayEdit),
      nightlyResolution_(request.nightlyResolution),
      impact_(std::move(impact)),
      sourceRevision_(std::move(sourceRevision)),
      blockingCodes_(std::move(blockingCodes)),
      fingerprint_(std::move(fingerprint)) {}

IncomeGroupEditPreview IncomeGroupEditPreview::create(
    const PreviewIncomeGroupEditCommand& request, QList<IncomeStayEditInput> otherAffectedStays,
    IncomeGroupDetailRecord current, IncomeGroupEditImpact impact, QString sourceRevision,
    const QList<QString>& blockingCodes) {
    QString fingerprint = fingerprintOf(request, sourceRevision, blockingCodes);
    return IncomeGroupEditPreview(request, std::move(otherAffectedStays), std::move(current),
                                  std::move(impact), std::move(sourceRevision),
                                  distinct(blockingCodes), std::move(fingerprint));
}

IncomeGroupLifecyclePreview::IncomeGroupLifecyclePreview(
    IncomeGroupDetailRecord current, IncomeGroupLifecycleOperation operation,
    QString sourceRevision, QList<IncomeLinkedImpact> linkedImpacts, QList<QString> blockingCodes,
    QString fingerprint)
    : current_(std::move(current)),
      operation_(operation),
      sourceRevision_(std::move(sourceRevision)),
      linkedImpacts_(std::move(linkedImpacts)),
      blockingCodes_(std::move(blockingCodes)),
      fingerprint_(std::move(fingerprint)) {}

IncomeGroupLifecyclePreview IncomeGroupLifecyclePreview::create(
    IncomeGroupDetailRecord current, IncomeGroupLifecycleOperation operation,
    QString sourceRevision, const QList<QString>& blockingCodes) {
    QList<IncomeLinkedImpact> impacts = current.linkedImpacts();
    QList<QString> auditIds;
    for (const IncomeSanitizedAuditEvent& event : current.auditEvents()) {
        auditIds.append(event.id.text());
    }
    impacts.append(IncomeLinkedImpact{QStringLiteral("audit_event"), auditIds});
    if (!current.nightlyValues().isEmpty()) {
        QList<QString> nightlyIds;
        for (const StayNightlyValueRecord& value : current.nightlyValues()) {
            nightlyIds.append(value.id.text());
        }
        impacts.append(IncomeLinkedImpact{QStringLiteral("stay_nightly"), nightlyIds});
    }
    QList<qsizetype> order;
    for (qsizetype i = 0; i < impacts.size(); ++i) {
        order.append(i);
    }
    std::stable_sort(order.begin(), order.end(), [&impacts](qsizetype a, qsizetype b) {
        if (impacts[a].relation != impacts[b].relation) {
            return impacts[a].relation < impacts[b].relation;
        }
        return impacts[a].ids < impacts[b].ids;
    });
    QList<IncomeLinkedImpact> sorted;
    JsonArray impactsJson;
    for (qsizetype index : order) {
        sorted.append(impacts[index]);
        JsonArray ids;
        for (const QString& id : impacts[index].ids) {
            ids.append(id);
        }
        impactsJson.append(JsonObject{{QStringLiteral("relation"), impacts[index].relation},
                                      {QStringLiteral("ids"), ids}});
    }
    const JsonObject object{
        {QStringLiteral("kind"), base::enumValueName(operation)},
        {QStringLiteral("group"), current.groupId().text()},
        {QStringLiteral("source_revision"), sourceRevision},
        {QStringLiteral("impacts"), impactsJson},
        {QStringLiteral("blocking"), sortedTexts(blockingCodes)},
    };
    QString fingerprint = digestOf(object);
    return IncomeGroupLifecyclePreview(std::move(current), operation, std::move(sourceRevision),
                                       std::move(sorted), distinct(blockingCodes),
                                       std::move(fingerprint));
}

}  // namespace corvel::domain
