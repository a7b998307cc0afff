#pragma once

#include "corvel_engine/ranking/ranking_request.h"
#include "corvel_engine/ranking/ranking_row.h"

#include <QList>
#include <QString>

namespace corvel::engine {

// A ranking of independent figures: the rows are never added up and the
// result carries no combined total.
class RankingResult {
public:
    RankingResult(QString resultId, RankingRequest request, RankingResultQuality quality,
                  QList<RankingRow> rows, QList<QString> warningCodes,
                  QString resultFingerprintSha256)
        : resultId_(std::move(resultId)),
          request_(std::move(request)),
          quality_(quality),
          rows_(std::move(rows)),
          warningCodes_(std::move(warningCodes)),
          resultFingerprintSha256_(std::move(resultFingerprintSha256)) {}

    // "ranking-result:" + 32 hex digits of the request's canonical text.
    const QString& resultId() const { return resultId_; }
    const RankingRequest& request() const { return request_; }
    RankingResultQuality quality() const { return quality_; }
    // Ranked rows in rank order, then the others in presentation order.
    const QList<RankingRow>& rows() const { return rows_; }
    const QList<QString>& warningCodes() const { return warningCodes_; }
    const QString& resultFingerprintSha256() const { return resultFingerprintSha256_; }

    // {"schema_version", "result_id", "request", "quality",
    //  "row_aggregation_policy", "combined_total_provided", "rows",
    //  "warning_codes", "calculation_version", "result_fingerprint_sha256"}
    base::JsonObject toJson() const;

private:
    QString resultId_;
    RankingRequest request_;
    RankingResultQuality quality_;
    QList<RankingRow> rows_;
    QList<QString> warningCodes_;
    QString resultFingerprintSha256_;
};

}  // namespace corvel::engine
