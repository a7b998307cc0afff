#include "corvel_engine/ranking/ranking_request.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_engine/catalog/financial_metric_catalog.h"
#include "corvel_engine/contracts/stable_finance_id.h"
#include "corvel_engine/version/calculation_version_registry.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <functional>

namespace corvel::engine {

namespace {

constexpr const char* kRankingRequestOperation = "ranking_request_create";

bool periodsAgree(const RequestedFinancialPeriod& requested, const ResolvedPeriod& resolved) {
    if (requested.preset() != resolved.preset() || requested.source() != resolved.source() ||
        requested.requestedAsOfDate() != resolved.resolvedAsOfDate()) {
        return false;
    }
    if (resolved.preset() != PeriodPreset::custom) {
        return true;
    }
    return requested.explicitStart() == resolved.range().start() &&
           requested.explicitEnd() == resolved.range().end();
}

// The resolved scope must be exactly the ranked entities; the ids are sorted.
std::optional<RankingFailure> checkScope(RankingEntityKind kind,
                                         const QList<RankingEntityInput>& entities,
                                         const ResolvedFinancialScope& scope) {
    const RankingFailure mismatch(RankingFailureCode::scopeMismatch,
                                  QString::fromLatin1(kRankingRequestOperation));
    QList<QString> entityIds;
    for (const RankingEntityInput& entity : entities) {
        entityIds.append(entity.entityId());
    }
    const RequestedFinancialScope& requested = scope.requested();
    if (kind == RankingEntityKind::property) {
        const bool noMembers =
            std::all_of(entities.cbegin(), entities.cend(),
                        [](const auto& entity) { return entity.memberPropertyIds().isEmpty(); });
        const bool exact = requested.kind() == FinancialScopeKind::selectedProperties &&
                           requested.targetIds() == entityIds && scope.propertyIds() == entityIds &&
                           scope.groupIds().isEmpty() && scope.overlapPropertyIds().isEmpty() &&
                           noMembers;
        return exact ? std::nullopt : std::optional(mismatch);
    }
    QHash<QString, int> memberCounts;
    for (const RankingEntityInput& entity : entities) {
        if (entity.memberPropertyIds().isEmpty()) {
            return RankingFailure(RankingFailureCode::scopeMismatch,
                                  QString::fromLatin1(kRankingRequestOperation),
                                  {entity.entityId()});
        }
        for (const QString& member : entity.memberPropertyIds()) {
            ++memberCounts[member];
        }
    }
    QList<QString> unionIds;
    QList<QString> overlapIds;
    for (auto it = memberCounts.cbegin(); it != memberCounts.cend(); ++it) {
        unionIds.append(it.key());
        if (it.value() > 1) {
            overlapIds.append(it.key());
        }
    }
    std::sort(unionIds.begin(), unionIds.end());
    std::sort(overlapIds.begin(), overlapIds.end());
    const bool exact = requested.kind() == FinancialScopeKind::selectedGroups &&
                       requested.targetIds() == entityIds && scope.groupIds() == entityIds &&
                       scope.propertyIds() == unionIds &&
                       scope.overlapPropertyIds() == overlapIds && scope.nonAdditive();
    return exact ? std::nullopt : std::optional(mismatch);
}

void rankingRequestSortDistinct(QList<QString>& texts) {
    // Record ids mostly arrive sorted and distinct already.
    if (std::adjacent_find(texts.cbegin(), texts.cend(), std::greater_equal<>()) == texts.cend()) {
        return;
    }
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
}

RankingTrace rankingTraceOf(const FinancialMetricResult& result, const QString& resultSha256) {
    RankingTrace trace;
    trace.sourceResultId = result.resultId();
    trace.sourceResultFingerprintSha256 = resultSha256;
    trace.contributionRecordIds.reserve(result.contributions().size());
    trace.exclusionRecordIds.reserve(result.exclusions().size());
    for (const auto* list : {&result.contributions(), &result.exclusions()}) {
        for (const FinancialTrace& financialTrace : *list) {
            (list == &result.contributions() ? trace.contributionRecordIds
                                             : trace.exclusionRecordIds)
                .append(financialTrace.recordId());
            if (financialTrace.allocationLineId()) {
                trace.allocationLineIds.append(*financialTrace.allocationLineId());
            }
            if (financialTrace.stageBResultId()) {
                trace.stageBResultIds.append(*financialTrace.stageBResultId());
            }
        }
    }
    rankingRequestSortDistinct(trace.contributionRecordIds);
    rankingRequestSortDistinct(trace.exclusionRecordIds);
    rankingRequestSortDistinct(trace.allocationLineIds);
    rankingRequestSortDistinct(trace.stageBResultIds);
    return trace;
}

}  // namespace

RankingOutcome<RankingRequest> RankingRequest::create(
    FinancialBasis basis, const CalculationVersion& calculationVersion,
    const std::optional<QString>& categoryId, const std::optional<CurrencyCode>& currencyCode,
    RankingDirection direction, const QList<RankingEntityInput>& entities,
    RankingEntityKind entityKind, const QString& metricId,
    const RankingQualitySelection& qualitySelection, const QString& rankingId,
    const RequestedFinancialPeriod& requestedPeriod, const ResolvedPeriod& resolvedPeriod,
    const ResolvedFinancialScope& resolvedScope) {
    using Code = RankingFailureCode;
    if (!isStableFinanceId(rankingId) || (categoryId && !isStableFinanceId(*categoryId))) {
        return rankingRejected(Code::malformedStableId, kRankingRequestOperation);
    }
    const FinanceContractResult<FinancialMetricDefinition> metric =
        FinancialMetricCatalog::lookup(metricId);
    if (!metric || !metric->supportsBasis(basis)) {
        return rankingRejected(Code::unsupportedMetric, kRankingRequestOperation, {metricId});
    }
    if (metric->requiresCategoryId() != categoryId.has_value()) {
        return rankingRejected(Code::categoryMismatch, kRankingRequestOperation, {metricId});
    }
    const MetricUnit unit = metric->unit();
    const bool moneyUnit = unit == MetricUnit::money || unit == MetricUnit::moneyPerNight ||
                           unit == MetricUnit::moneyPerStay;
    if (moneyUnit != currencyCode.has_value()) {
        return rankingRejected(Code::currencyMismatch, kRankingRequestOperation);
    }
    const VersionResult<CalculationVersion> registered =
        CalculationVersionRegistry::lookupById(u"ranking");
    if (!registered.isSuccess() || *registered != calculationVersion) {
        return rankingRejected(Code::calculationVersionMismatch, kRankingRequestOperation);
    }
    if (!periodsAgree(requestedPeriod, resolvedPeriod)) {
        return rankingRejected(Code::periodMismatch, kRankingRequestOperation);
    }

    QList<RankingEntityInput> sorted = entities;
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return a.entityId() < b.entityId(); });
    const bool repeated =
        std::adjacent_find(sorted.cbegin(), sorted.cend(), [](const auto& a, const auto& b) {
            return a.entityId() == b.entityId();
        }) != sorted.cend();
    if (sorted.isEmpty() || repeated) {
        return rankingRejected(Code::duplicateEntity, kRankingRequestOperation);
    }
    QSet<QString> resultIds;
    for (const RankingEntityInput& entity : sorted) {
        if (!entity.metricResult()) {
            continue;
        }
        if (resultIds.contains(entity.metricResult()->resultId())) {
            return rankingRejected(Code::duplicateResult, kRankingRequestOperation);
        }
        resultIds.insert(entity.metricResult()->resultId());
    }
    if (std::optional<RankingFailure> failure = checkScope(entityKind, sorted, resolvedScope)) {
        return std::unexpected(std::move(*failure));
    }
    return RankingRequest(rankingId, entityKind, resolvedScope, requestedPeriod, resolvedPeriod,
                          *metric, basis, categoryId, currencyCode, direction, qualitySelection,
                          std::move(sorted), calculationVersion);
}

base::JsonObject RankingRequest::toJson() const {
    base::JsonArray entities;
    entities.reserve(entities_.size());
    for (const RankingEntityInput& entity : entities_) {
        entities.append(entity.toJson());
    }
    return jsonWithEntities(std::move(entities));
}

base::JsonObject RankingRequest::jsonWithEntities(base::JsonArray entities) const {
    return base::JsonObject{
        {QStringLiteral("schema_version"), QStringLiteral("ranking-request-v1")},
        {QStringLiteral("ranking_id"), rankingId_},
        {QStringLiteral("entity_kind"), base::enumText(entityKind_)},
        {QStringLiteral("requested_scope"), resolvedScope_.requested().toJson()},
        {QStringLiteral("resolved_scope"), resolvedScope_.toJson()},
        {QStringLiteral("requested_period"), requestedPeriod_.toJson()},
        {QStringLiteral("resolved_period"), resolvedPeriod_.toJson()},
        {QStringLiteral("metric"), metric_.toJson()},
        {QStringLiteral("basis"), base::enumText(basis_)},
        {QStringLiteral("category_id"),
         categoryId_ ? base::JsonValue(*categoryId_) : base::JsonValue()},
        {QStringLiteral("currency_code"),
         currencyCode_ ? base::JsonValue(currencyCode_->text()) : base::JsonValue()},
        {QStringLiteral("direction"), base::enumText(direction_)},
        {QStringLiteral("quality_selection"), qualitySelection_.toJson()},
        {QStringLiteral("entities"), std::move(entities)},
        {QStringLiteral("calculation_version"), calculationVersion_.toJson()},
    };
}

void RankingRequest::writeCanonicalForm() {
    // Written member by member so that each entity's metric result is written
    // once and its digest taken from the same bytes. The bytes are those of
    // writeCompactJson(toJson()): the keys are plain ASCII.
    const base::JsonObject members = jsonWithEntities({});
    QByteArray& out = canonicalJson_;
    sourceResultSha256_.clear();
    sourceResultSha256_.reserve(entities_.size());
    sourceTraces_.reserve(entities_.size());
    sourceTraceJson_.reserve(entities_.size());
    out.append('{');
    bool firstMember = true;
    for (const auto& [key, value] : members.members()) {
        if (!firstMember) {
            out.append(',');
        }
        firstMember = false;
        out.append(base::writeCompactJson(base::JsonValue(key))).append(':');
        if (key != u"entities") {
            out.append(base::writeCompactJson(value));
            continue;
        }
        out.append('[');
        for (qsizetype i = 0; i < entities_.size(); ++i) {
            const RankingEntityInput& entity = entities_[i];
            base::JsonObject entityJson = entity.toJson();
            out.append(i == 0 ? "{" : ",{");
            bool firstEntityMember = true;
            for (const auto& [entityKey, entityValue] : entityJson.members()) {
                if (!firstEntityMember) {
                    out.append(',');
                }
                firstEntityMember = false;
                out.append(base::writeCompactJson(base::JsonValue(entityKey))).append(':');
                const QByteArray bytes = base::writeCompactJson(entityValue);
                out.append(bytes);
                if (entityKey == u"metric_result") {
                    const QString sha256 =
                        entity.metricResult() ? base::Sha256::hexDigest(bytes) : QString();
                    sourceResultSha256_.append(sha256);
                    sourceTraces_.append(entity.metricResult()
                                             ? rankingTraceOf(*entity.metricResult(), sha256)
                                             : RankingTrace{});
                    sourceTraceJson_.append(
                        base::writeCompactJson(base::JsonValue(sourceTraces_.back().toJson())));
                }
            }
            out.append('}');
        }
        out.append(']');
    }
    out.append('}');
    canonicalSha256_ = base::Sha256::hexDigest(out);
    resultId_ = QStringLiteral("ranking-result:") + canonicalSha256_.left(32);
    auto opening = std::make_shared<base::Sha256>();
    // The id is ASCII: written as a JSON string it needs no escape.
    opening->update(R"({"result_id":")");
    opening->update(resultId_.toLatin1());
    opening->update(R"(","request":)");
    opening->update(out);
    resultFingerprintOpening_ = std::move(opening);
}

}  // namespace corvel::engine
