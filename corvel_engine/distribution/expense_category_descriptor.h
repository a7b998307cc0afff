#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/operational/operational_metric_failure.h"

#include <QString>

namespace corvel::engine {

// One expense category as the cost breakdown shows it.
class ExpenseCategoryDescriptor {
public:
    // Operation "expense_category_descriptor_create": invalidInput (naming the
    // category id when it is stable) for a malformed id, a trimmed label outside
    // 1..120 code units, or a negative display order. The label is trimmed.
    static OperationalMetricResult<ExpenseCategoryDescriptor> create(bool archived,
                                                                     const QString& categoryId,
                                                                     const QString& displayLabel,
                                                                     int displayOrder);

    const QString& categoryId() const { return categoryId_; }
    const QString& displayLabel() const { return displayLabel_; }
    int displayOrder() const { return displayOrder_; }
    bool archived() const { return archived_; }

    // {"category_id", "display_label", "display_order", "archived"}
    base::JsonObject toJson() const;

    friend bool operator==(const ExpenseCategoryDescriptor&,
                           const ExpenseCategoryDescriptor&) = default;

private:
    ExpenseCategoryDescriptor(QString categoryId, QString displayLabel, int displayOrder,
                              bool archived)
        : categoryId_(std::move(categoryId)),
          displayLabel_(std::move(displayLabel)),
          displayOrder_(displayOrder),
          archived_(archived) {}

    QString categoryId_;
    QString displayLabel_;
    int displayOrder_;
    bool archived_;
};

}  // namespace corvel::engine
