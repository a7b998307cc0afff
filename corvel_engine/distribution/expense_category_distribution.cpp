#include "corvel_engine/distribution/expense_category_distribution.h"

#include <algorithm>

namespace corvel::engine {

QList<QString> ExpenseCategoryDistribution::resultIds() const {
    QList<QString> ids;
    for (const ExpenseCategoryDistributionRow& row : rows_) {
        ids += row.sourceResultIds();
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

base::JsonObject ExpenseCategoryDistribution::toJson(bool includeFingerprint) const {
    base::JsonObject json;
    json.insert("schema_version", "expense-category-distribution-v1");
    if (includeFingerprint) {
        json.insert("distribution_fingerprint", distributionFingerprint_);
    }
    json.insert("request", request_.toJson());
    base::JsonArray rows;
    for (const ExpenseCategoryDistributionRow& row : rows_) {
        rows.append(base::JsonValue(row.toJson()));
    }
    json.insert("rows", rows);
    json.insert("quality_code", qualityCode_);
    json.insert("other_computed_by", "SECTION-05");
    json.insert("calculation_version",
                request_.templateRequest().metricRequest().calculationVersion().toJson());
    return json;
}

}  // namespace corvel::engine
