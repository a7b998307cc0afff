#include "corvel_engine/ranking/ranking_entity_input.h"

#include "corvel_engine/contracts/json_text_list.h"
#include "corvel_engine/contracts/stable_finance_id.h"

#include <QRegularExpression>

#include <algorithm>

namespace corvel::engine {

QString normalizeSortName(const QString& text) {
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    QString normalized = text.trimmed().toLower();
    normalized.replace(whiteSpace, QStringLiteral(" "));
    return normalized;
}

RankingOutcome<RankingEntityInput> RankingEntityInput::create(
    bool archived, const QString& displayName, const QString& entityId,
    const QList<QString>& memberPropertyIds,
    const std::optional<FinancialMetricResult>& metricResult) {
    const QString trimmed = displayName.trimmed();
    std::optional<QList<QString>> members = canonicalStableIds(memberPropertyIds);
    const bool nameValid = !trimmed.isEmpty() && trimmed.size() <= 120 &&
                           std::none_of(trimmed.cbegin(), trimmed.cend(), [](QChar c) {
                               return c.unicode() < 32 || c.unicode() == 127;
                           });
    const bool idValid = isStableFinanceId(entityId);
    if (!idValid || !nameValid || !members) {
        return rankingRejected(RankingFailureCode::invalidRequest, "ranking_entity_input_create",
                               idValid ? QList<QString>{entityId} : QList<QString>{});
    }
    return RankingEntityInput(entityId, trimmed, normalizeSortName(trimmed), archived,
                              std::move(*members), metricResult);
}

base::JsonObject RankingEntityInput::toJson() const {
    return base::JsonObject{
        {QStringLiteral("entity_id"), entityId_},
        {QStringLiteral("display_name"), displayName_},
        {QStringLiteral("normalized_sort_name"), normalizedSortName_},
        {QStringLiteral("archived"), archived_},
        {QStringLiteral("member_property_ids"), jsonTextList(memberPropertyIds_)},
        {QStringLiteral("metric_result"),
         metricResult_ ? base::JsonValue(metricResult_->toJson()) : base::JsonValue()},
    };
}

}  // namespace corvel::engine
