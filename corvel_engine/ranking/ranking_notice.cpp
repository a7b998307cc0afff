#include "corvel_engine/ranking/ranking_notice.h"

#include "corvel_engine/contracts/json_text_list.h"

#include <algorithm>
#include <functional>

namespace corvel::engine {

QString labelKey(RankingNoticeCode code) {
    return QStringLiteral("finance.ranking.") + base::enumText(code) + QStringLiteral(".label");
}

QString helpKey(RankingNoticeCode code) {
    return QStringLiteral("finance.ranking.") + base::enumText(code) + QStringLiteral(".help");
}

RankingNotice::RankingNotice(RankingNoticeCode code, QList<QString> affectedIds)
    : code_(code), affectedIds_(std::move(affectedIds)) {
    // Ids mostly come sorted and distinct; then the list, often shared with
    // its caller's, is left as it is rather than copied to be rewritten.
    if (std::adjacent_find(affectedIds_.cbegin(), affectedIds_.cend(), std::greater_equal<>()) ==
        affectedIds_.cend()) {
        return;
    }
    std::sort(affectedIds_.begin(), affectedIds_.end());
    affectedIds_.erase(std::unique(affectedIds_.begin(), affectedIds_.end()), affectedIds_.end());
}

base::JsonObject RankingNotice::toJson() const {
    return base::JsonObject{
        {QStringLiteral("code"), base::enumText(code_)},
        {QStringLiteral("label_key"), labelKey(code_)},
        {QStringLiteral("help_key"), helpKey(code_)},
        {QStringLiteral("affected_ids"), jsonTextList(affectedIds_)},
    };
}

}  // namespace corvel::engine
