#pragma once

#include "corvel_data/replica/shared_expense_stay_link_v1.h"
#include "corvel_data/replica/shared_expense_v1.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"

#include <QString>

#include <expected>
#include <variant>

namespace corvel::data {

// A value of the expense family: an expense or one version of an expense-stay link. Immutable.
class SharedExpenseValueV1 {
public:
    SharedExpenseValueV1(SharedExpenseV1 expense);       // NOLINT: a value of the family
    SharedExpenseValueV1(SharedExpenseStayLinkV1 link);  // NOLINT: a value of the family

    // "expenses" or "expense_stay_links" decoded by its kind's decoder; any failure, of whatever
    // kind, is "invalid_expense_value".
    static std::expected<SharedExpenseValueV1, sync::SyncFailure> decode(
        const QString& entity, const sync::CanonicalMap& map);
    // The value of a "set" change of the unit "record" without blobs whose key is exactly
    // {"id": the value's id}; every failure is "invalid_expense_change".
    static std::expected<SharedExpenseValueV1, sync::SyncFailure> decodeChange(
        const sync::CanonicalValue& change);

    QString entity() const;
    sync::CanonicalMap key() const;
    const sync::CanonicalMap& content() const;
    const domain::DomainId& id() const;
    const domain::DomainId& portfolioId() const;
    // The entity, ":" and the id: every link version sorts before every expense.
    QString entityKey() const;
    // {"entity", "key", "unit": "record", "action": "set", "value": content, "blobs": []}.
    sync::CanonicalMap change() const;
    // contentDigest("expense_record", {"entity", "content"}).
    QString digest() const;

    // The held value of its kind, or nullptr.
    const SharedExpenseV1* expense() const { return std::get_if<SharedExpenseV1>(&value_); }
    const SharedExpenseStayLinkV1* link() const {
        return std::get_if<SharedExpenseStayLinkV1>(&value_);
    }

private:
    std::variant<SharedExpenseV1, SharedExpenseStayLinkV1> value_;
};

}  // namespace corvel::data
