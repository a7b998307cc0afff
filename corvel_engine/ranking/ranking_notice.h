#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/vocabulary/ranking_vocabulary.h"

#include <QList>
#include <QString>

namespace corvel::engine {

// "finance.ranking.<code>.label" and ".help".
QString labelKey(RankingNoticeCode code);
QString helpKey(RankingNoticeCode code);

// What a reader of one ranking row must know beside its figure.
class RankingNotice {
public:
    // The affected ids are made distinct and sorted by code unit.
    RankingNotice(RankingNoticeCode code, QList<QString> affectedIds);

    RankingNoticeCode code() const { return code_; }
    const QList<QString>& affectedIds() const { return affectedIds_; }

    // {"code", "label_key", "help_key", "affected_ids"}
    base::JsonObject toJson() const;

    friend bool operator==(const RankingNotice&, const RankingNotice&) = default;

private:
    RankingNoticeCode code_;
    QList<QString> affectedIds_;
};

}  // namespace corvel::engine
