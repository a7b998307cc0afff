#include "corvel_engine/ranking/ranking_result.h"

#include "corvel_engine/contracts/json_text_list.h"

namespace corvel::engine {

base::JsonObject RankingResult::toJson() const {
    base::JsonArray rows;
    rows.reserve(rows_.size());
    for (const RankingRow& row : rows_) {
        rows.append(row.toJson());
    }
    return base::JsonObject{
        {QStringLiteral("schema_version"), QStringLiteral("ranking-result-v1")},
        {QStringLiteral("result_id"), resultId_},
        {QStringLiteral("request"), request_.toJson()},
        {QStringLiteral("quality"), base::enumText(quality_)},
        {QStringLiteral("row_aggregation_policy"), QStringLiteral("independent_rows_not_additive")},
        {QStringLiteral("combined_total_provided"), false},
        {QStringLiteral("rows"), std::move(rows)},
        {QStringLiteral("warning_codes"), jsonTextList(warningCodes_)},
        {QStringLiteral("calculation_version"), request_.calculationVersion().toJson()},
        {QStringLiteral("result_fingerprint_sha256"), resultFingerprintSha256_},
    };
}

}  // namespace corvel::engine
