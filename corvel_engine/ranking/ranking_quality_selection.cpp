#include "corvel_engine/ranking/ranking_quality_selection.h"

#include "corvel_engine/catalog/financial_result_code_catalog.h"
#include "corvel_engine/contracts/json_text_list.h"

#include <algorithm>

namespace corvel::engine {

RankingOutcome<RankingQualitySelection> RankingQualitySelection::create(
    const QList<QString>& qualityCodes) {
    QList<QString> codes = qualityCodes;
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    const bool known = std::all_of(codes.cbegin(), codes.cend(), [](const QString& code) {
        return FinancialResultCodeCatalog::lookup(code).has_value();
    });
    if (codes.isEmpty() || !known) {
        return rankingRejected(RankingFailureCode::invalidRequest,
                               "ranking_quality_selection_create");
    }
    return RankingQualitySelection(std::move(codes));
}

base::JsonObject RankingQualitySelection::toJson() const {
    return base::JsonObject{
        {QStringLiteral("included_quality_codes"), jsonTextList(includedQualityCodes_)},
        {QStringLiteral("label_key"), QStringLiteral("finance.ranking.quality_selection.label")},
        {QStringLiteral("help_key"), QStringLiteral("finance.ranking.quality_selection.help")},
    };
}

}  // namespace corvel::engine
