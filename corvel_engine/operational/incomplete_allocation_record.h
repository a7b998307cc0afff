#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/operational/operational_metric_failure.h"
#include "corvel_engine/time/local_date.h"
#include "corvel_engine/vocabulary/operational_vocabulary.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace corvel::engine {

struct IncompleteAllocationRecordFields {
    LocalDate effectiveDate;
    std::optional<QString> groupId;
    QString issueId;
    QString originalExpenseId;
    QString portfolioId;
    bool propertyArchived;
    std::optional<QString> propertyId;
    OperationalRecordState state;
};

// One expense whose allocation to listings is not finished; without a property
// or group it belongs to the whole portfolio.
class IncompleteAllocationRecord {
public:
    // Operation "incomplete_allocation_record_create": invalidInput unless the
    // ids are stable and not both a property and a group are named.
    static OperationalMetricResult<IncompleteAllocationRecord> create(
        IncompleteAllocationRecordFields fields);

    const QString& issueId() const { return f_.issueId; }
    const QString& originalExpenseId() const { return f_.originalExpenseId; }
    const QString& portfolioId() const { return f_.portfolioId; }
    const std::optional<QString>& propertyId() const { return f_.propertyId; }
    const std::optional<QString>& groupId() const { return f_.groupId; }
    const LocalDate& effectiveDate() const { return f_.effectiveDate; }
    OperationalRecordState state() const { return f_.state; }
    bool propertyArchived() const { return f_.propertyArchived; }

    // {"issue_id", "original_expense_id", "portfolio_id", "property_id",
    //  "group_id", "effective_date", "state", "property_archived"}
    base::JsonObject toJson() const;
    const QByteArray& compactJson() const { return compactJson_; }

private:
    explicit IncompleteAllocationRecord(IncompleteAllocationRecordFields fields);

    IncompleteAllocationRecordFields f_;
    QByteArray compactJson_;
};

}  // namespace corvel::engine
