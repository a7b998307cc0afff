#pragma once

#include "corvel_engine/ranking/ranking_engine.h"
#include "corvel_engine/tests/comparison/metric_result_builders.h"

namespace corvel::engine::testing {

struct EntityRecipe {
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

inline RankingEntityInput entityInput(const EntityRecipe& recipe, const char* metricId,
                                      RankingEntityKind kind) {
    const QString id = QString::fromLatin1(recipe.id);
    std::optional<FinancialMetricResult> result;
    if (recipe.withResult) {
        const ResolvedFinancialScope scope =
            kind == RankingEntityKind::property
                ? scopeOf(FinancialScopeKind::property, {id}, {id})
                : scopeOf(FinancialScopeKind::propertyGroup, {id}, recipe.members, {id});
        const QByteArray resultId = QByteArray("result-") + recipe.id;
        result = metricResult({.metricId = metricId,
                               .scope = scope,
                               .period = recipe.period,
                               .value = recipe.value,
                               .quality = recipe.value ? recipe.quality : "unavailable",
                               .resultId = resultId.constData(),
                               .contributions = recipe.contributions,
                               .exclusions = recipe.exclusions});
    }
    return RankingEntityInput::create(recipe.archived,
                                      QString::fromUtf8(recipe.name ? recipe.name : recipe.id), id,
                                      recipe.members, result)
        .value();
}

struct RankingRecipe {
    QList<EntityRecipe> entities;
    const char* metricId = "gross_revenue";
    RankingEntityKind kind = RankingEntityKind::property;
    RankingDirection direction = RankingDirection::descending;
    std::optional<CurrencyCode> currencyCode = currency();
    QList<QString> qualities = {"complete", "partial", "true_zero"};
    ResolvedPeriod period = monthPeriod(1);
    std::optional<ResolvedFinancialScope> scope = std::nullopt;  // derived when absent
};

inline ResolvedFinancialScope scopeFor(const RankingRecipe& recipe) {
    QList<QString> ids;
    QList<QString> members;
    QHash<QString, int> counts;
    for (const EntityRecipe& entity : recipe.entities) {
        ids.append(QString::fromLatin1(entity.id));
        for (const QString& member : entity.members) {
            members.append(member);
            ++counts[member];
        }
    }
    if (recipe.kind == RankingEntityKind::property) {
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

inline RankingOutcome<RankingRequest> rankingRequestFor(const RankingRecipe& recipe) {
    QList<RankingEntityInput> inputs;
    for (const EntityRecipe& entity : recipe.entities) {
        inputs.append(entityInput(entity, recipe.metricId, recipe.kind));
    }
    return RankingRequest::create(
        FinancialBasis::basisIndependent, registered("ranking"), std::nullopt, recipe.currencyCode,
        recipe.direction, inputs, recipe.kind, QString::fromLatin1(recipe.metricId),
        RankingQualitySelection::create(recipe.qualities).value(), QStringLiteral("ranking-1"),
        requestedFor(recipe.period), recipe.period, recipe.scope ? *recipe.scope : scopeFor(recipe));
}

inline RankingOutcome<RankingResult> rank(const RankingRecipe& recipe) {
    return RankingEngine::calculate(rankingRequestFor(recipe).value());
}

}  // namespace corvel::engine::testing
