#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/distribution/expense_category_descriptor.h"
#include "corvel_engine/operational/operational_metrics_request.h"

#include <QList>
#include <QString>

namespace corvel::engine {

// The cost breakdown over a set of categories; the template's category is a
// placeholder that each category replaces.
class ExpenseCategoryDistributionRequest {
public:
    // Operation "expense_category_distribution_request_create": invalidInput for
    // a malformed distribution id, a template of another metric than
    // "selected_category_cost", or a category id given twice. Categories are
    // ordered by display order, lower-cased label, then id.
    static OperationalMetricResult<ExpenseCategoryDistributionRequest> create(
        const QList<ExpenseCategoryDescriptor>& categories, const QString& distributionId,
        const OperationalMetricsRequest& templateRequest);

    const QString& distributionId() const { return distributionId_; }
    const OperationalMetricsRequest& templateRequest() const { return template_; }
    int visibleCategoryLimit() const { return 6; }
    const QList<ExpenseCategoryDescriptor>& categories() const { return categories_; }

    // {"distribution_id", "template", "visible_category_limit": 6, "categories"}
    base::JsonObject toJson() const;

    friend bool operator==(const ExpenseCategoryDistributionRequest&,
                           const ExpenseCategoryDistributionRequest&) = default;

private:
    ExpenseCategoryDistributionRequest(QString distributionId, OperationalMetricsRequest templ,
                                       QList<ExpenseCategoryDescriptor> categories)
        : distributionId_(std::move(distributionId)),
          template_(std::move(templ)),
          categories_(std::move(categories)) {}

    QString distributionId_;
    OperationalMetricsRequest template_;
    QList<ExpenseCategoryDescriptor> categories_;
};

}  // namespace corvel::engine
