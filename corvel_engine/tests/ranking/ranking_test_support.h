#pragma once

#include "corvel_engine/ranking/ranking_engine.h"
#include "corvel_engine/tests/comparison/metric_result_builders.h"

namespace corvel::engine::testing {

struct EntitySpec {
    const char* id;
    const char* name = nullptr;  // the id when absent
    std::optional<FinancialValue> value = std::nullopt;
    const char* quality = "complete";
    bool archived = false;
    QList<QString> members = {};
    bool withResult = true;
    ResolvedPeriod period = monthPeriod(1);
    QList<FinancialTrace> contributions = {};
    QList<FinancialTrace> exclusions = {};
};

inline FinancialTrace trace(const char* recordId, ContributionIdentity identity, TraceReason reason,
                            std::optional<QString> propertyId,
                            std::optional<QString> allocationLineId = std::nullopt) {
    return FinancialTrace::create(FinancialTraceFields{
                                      .calculationVersion = registered("financial-metrics"),
                                      .effectiveDate = day("2024-01-05"),
                                      .identity = identity,
                                      .propertyId = std::move(propertyId),
                                      .reason = reason,
                                      .recordId = QString::fromLatin1(recordId),
                                      .recordType = QStringLiteral("expense"),
                                      .allocationLineId = std::move(allocationLineId),
                                      .signedAmount = money(100),
                                  })
        .value();
}

inline RankingEntityInput entityInput(const EntitySpec& spec, const char* metricId,
                                      RankingEntityKind kind) {
    const QString id = QString::fromLatin1(spec.id);
    std::optional<FinancialMetricResult> result;
    if (spec.withResult) {
        const ResolvedFinancialScope scope =
            kind == RankingEntityKind::property
                ? scopeOf(FinancialScopeKind::property, {id}, {id})
                : scopeOf(FinancialScopeKind::propertyGroup, {id}, spec.members, {id});
        const QByteArray resultId = QByteArray("result-") + spec.id;
        result = metricResult({.metricId = metricId,
                               .scope = scope,
                               .period = spec.period,
                               .value = spec.value,
                               .quality = spec.value ? spec.quality : "unavailable",
                               .resultId = resultId.constData(),
                               .contributions = spec.contributions,
                               .exclusions = spec.exclusions});
    }
    return RankingEntityInput::create(spec.archived,
                                      QString::fromUtf8(spec.name ? spec.name : spec.id), id,
                                      spec.members, result)
        .value();
}

struct RankingSpec {
    QList<EntitySpec> entities;
    const char* metricId = "gross_revenue";
    RankingEntityKind kind = RankingEntityKind::property;
    RankingDirection direction = RankingDirection::descending;
    std::optional<CurrencyCode> currencyCode = currency();
    QList<QString> qualities = {"complete", "partial", "true_zero"};
    ResolvedPeriod period = monthPeriod(1);
    std::optional<ResolvedFinancialScope> scope = std::nullopt;  // derived when absent
};

inline ResolvedFinancialScope scopeFor(const RankingSpec& spec) {
    QList<QString> ids;
    QList<QString> members;
    QHash<QString, int> counts;
    for (const EntitySpec& entity : spec.entities) {
        ids.append(QString::fromLatin1(entity.id));
        for (const QString& member : entity.members) {
            members.append(member);
            ++counts[member];
        }
    }
    if (spec.kind == RankingEntityKind::property) {
        return scopeOf(FinancialScopeKind::selectedProperties, ids, ids);
    }
    QList<QString> overlaps;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > 1) {
            overlaps.append(it.key());
        }
    }
    return scopeOf(FinancialScopeKind::selectedGroups, ids, members, ids, true, overlaps);
}

inline RankingOutcome<RankingRequest> rankingRequestFor(const RankingSpec& spec) {
    QList<RankingEntityInput> inputs;
    for (const EntitySpec& entity : spec.entities) {
        inputs.append(entityInput(entity, spec.metricId, spec.kind));
    }
    return RankingRequest::create(
        FinancialBasis::basisIndependent, registered("ranking"), std::nullopt, spec.currencyCode,
        spec.direction, inputs, spec.kind, QString::fromLatin1(spec.metricId),
        RankingQualitySelection::create(spec.qualities).value(), QStringLiteral("ranking-1"),
        requestedFor(spec.period), spec.period, spec.scope ? *spec.scope : scopeFor(spec));
}

inline RankingOutcome<RankingResult> rank(const RankingSpec& spec) {
    return RankingEngine::calculate(rankingRequestFor(spec).value());
}

}  // namespace corvel::engine::testing
