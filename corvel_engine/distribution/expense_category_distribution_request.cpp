#include "corvel_engine/distribution/expense_category_distribution_request.h"

#include "corvel_engine/contracts/stable_finance_id.h"

#include <QSet>

#include <algorithm>

namespace corvel::engine {

OperationalMetricResult<ExpenseCategoryDistributionRequest>
ExpenseCategoryDistributionRequest::create(const QList<ExpenseCategoryDescriptor>& categories,
                                           const QString& distributionId,
                                           const OperationalMetricsRequest& templateRequest) {
    QSet<QString> ids;
    bool repeated = false;
    for (const ExpenseCategoryDescriptor& category : categories) {
        repeated = repeated || ids.contains(category.categoryId());
        ids.insert(category.categoryId());
    }
    if (!isStableFinanceId(distributionId) || repeated ||
        templateRequest.metricRequest().definition().metricId() !=
            QLatin1StringView("selected_category_cost")) {
        return operationalRejected(OperationalMetricFailureCode::invalidInput,
                                   "expense_category_distribution_request_create");
    }
    QList<ExpenseCategoryDescriptor> sorted = categories;
    std::sort(sorted.begin(), sorted.end(),
              [](const ExpenseCategoryDescriptor& a, const ExpenseCategoryDescriptor& b) {
                  if (a.displayOrder() != b.displayOrder()) {
                      return a.displayOrder() < b.displayOrder();
                  }
                  const int byLabel = QString::compare(
                      a.displayLabel().toLower(), b.displayLabel().toLower(), Qt::CaseSensitive);
                  if (byLabel != 0) {
                      return byLabel < 0;
                  }
                  return a.categoryId() < b.categoryId();
              });
    return ExpenseCategoryDistributionRequest(distributionId, templateRequest, std::move(sorted));
}

base::JsonObject ExpenseCategoryDistributionRequest::toJson() const {
    base::JsonArray categories;
    for (const ExpenseCategoryDescriptor& category : categories_) {
        categories.append(base::JsonValue(category.toJson()));
    }
    return base::JsonObject{{"distribution_id", distributionId_},
                            {"template", template_.toJson()},
                            {"visible_category_limit", 6},
                            {"categories", categories}};
}

}  // namespace corvel::engine
