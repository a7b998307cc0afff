#include "corvel_engine/ranking/ranking_notice.h"

#include "corvel_engine/contracts/json_text_list.h"

#include <algorithm>

namespace corvel::engine {

QString labelKey(RankingNoticeCode code) {
    return QStringLiteral("finance.ranking.") + base::enumText(code) + QStringLiteral(".label");
}

QString helpKey(RankingNoticeCode code) {
    return QStringLiteral("finance.ranking.") + base::enumText(code) + QStringLiteral(".help");
}

RankingNotice::RankingNotice(RankingNoticeCode code, QList<QString> affectedIds)
    : code_(code), affectedIds_(std::move(affectedIds)) {
    if (!std::is_sorted(affectedIds_.cbegin(), affectedIds_.cend())) {
        std::sort(affectedIds_.begin(), affectedIds_.end());
    }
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
