#pragma once

#include "corvel_engine/ranking/ranking_failure.h"
#include "corvel_engine/vocabulary/financial_quality_code.h"

#include <QList>
#include <QString>

namespace corvel::engine {

// Which quality codes of a source result count as rankable.
class RankingQualitySelection {
public:
    // `invalidRequest` under "ranking_quality_selection_create" for no code or
    // a code the result code catalog does not know. Codes are made distinct
    // and sorted by code unit.
    static RankingOutcome<RankingQualitySelection> create(const QList<QString>& qualityCodes);

    const QList<QString>& includedQualityCodes() const { return includedQualityCodes_; }
    bool includes(const FinancialQualityCode& quality) const {
        return includedQualityCodes_.contains(quality.code());
    }

    // {"included_quality_codes", "label_key", "help_key"}
    base::JsonObject toJson() const;

    friend bool operator==(const RankingQualitySelection&,
                           const RankingQualitySelection&) = default;

private:
    explicit RankingQualitySelection(QList<QString> codes)
        : includedQualityCodes_(std::move(codes)) {}

    QList<QString> includedQualityCodes_;
};

}  // namespace corvel::engine
