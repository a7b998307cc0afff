#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/distribution/expense_category_distribution_request.h"
#include "corvel_engine/distribution/expense_category_distribution_row.h"

#include <QList>
#include <QString>

namespace corvel::engine {

// The cost breakdown of a scope and period over expense categories.
class ExpenseCategoryDistribution {
public:
    ExpenseCategoryDistribution(QString distributionFingerprint,
                                ExpenseCategoryDistributionRequest request,
                                QList<ExpenseCategoryDistributionRow> rows, QString qualityCode)
        : distributionFingerprint_(std::move(distributionFingerprint)),
          request_(std::move(request)),
          rows_(std::move(rows)),
          qualityCode_(std::move(qualityCode)) {}

    const QString& distributionFingerprint() const { return distributionFingerprint_; }
    const ExpenseCategoryDistributionRequest& request() const { return request_; }
    const QList<ExpenseCategoryDistributionRow>& rows() const { return rows_; }
    const QString& qualityCode() const { return qualityCode_; }
    // Every row's source result ids, sorted, without repeats.
    QList<QString> resultIds() const;

    // {"schema_version": "expense-category-distribution-v1",
    //  ["distribution_fingerprint"], "request", "rows", "quality_code",
    //  "other_computed_by": "SECTION-05", "calculation_version"}
    base::JsonObject toJson(bool includeFingerprint = true) const;

private:
    QString distributionFingerprint_;
    ExpenseCategoryDistributionRequest request_;
    QList<ExpenseCategoryDistributionRow> rows_;
    QString qualityCode_;
};

}  // namespace corvel::engine
