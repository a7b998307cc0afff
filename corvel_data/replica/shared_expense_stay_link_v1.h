#pragma once

#include "corvel_domain/expenses/expense_record.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <QString>

#include <memory>

namespace corvel::data {

// One version of the link between an expense and a stay, a row of `expense_stay_links`, as a
// replica value keyed by {"id"}. Link versions are only ever added. Immutable.
class SharedExpenseStayLinkV1 {
public:
    static const QString entityName;  // "expense_stay_links"

    // Reads the 10-key value map ("codec_version" "1", "id", "portfolio_id", "expense_id",
    // "stay_id", "state", "link_version", "source_stay_authority_revision" (counters from 1),
    // "correlation_id", "occurred_at"). A breach is a format failure of its own, as in
    // SharedExpenseV1::decode.
    static sync::ProtocolResult<SharedExpenseStayLinkV1> decode(const sync::CanonicalMap& map);

    const domain::ExpenseStayLinkRecord& record() const { return *record_; }
    QString entity() const { return entityName; }
    sync::CanonicalMap key() const;
    const sync::CanonicalMap& content() const { return content_; }

private:
    SharedExpenseStayLinkV1(std::shared_ptr<const domain::ExpenseStayLinkRecord> record,
                            sync::CanonicalMap content);

    std::shared_ptr<const domain::ExpenseStayLinkRecord> record_;
    sync::CanonicalMap content_;
};

}  // namespace corvel::data
