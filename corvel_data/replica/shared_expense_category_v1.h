#pragma once

#include "corvel_domain/core/domain_id.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"

#include <QString>

#include <expected>
#include <memory>
#include <optional>

namespace corvel::domain {
struct ExpenseCategoryRecord;
}

namespace corvel::data {

// The replica value of one row of `expense_categories`. Its fixed identity fields travel with
// every change, and each of its four editable fields (name, order, archive instant, modified
// instant) travels as a field unit of its own, so that edits of different fields on different
// devices merge. Immutable; copies share the record.
class SharedExpenseCategoryV1 {
public:
    // The value of a stored record: decode of its content map; "invalid_expense_category" when the
    // record breaks a rule of the content.
    static std::expected<SharedExpenseCategoryV1, sync::SyncFailure> capture(
        const domain::ExpenseCategoryRecord& record);
    // The value of a content map of exactly the 13 keys of content(); any breach is
    // "invalid_expense_category". "allowed_treatments_json" may be any JSON text of the list, the
    // value's own content always holds its compact form.
    static std::expected<SharedExpenseCategoryV1, sync::SyncFailure> decode(
        const sync::CanonicalMap& content);
    // The value rebuilt from field-unit changes over `previous` (or over nothing, when all four
    // units must come); every change carries the identity fields, which must keep the identity
    // digest. Any breach is "invalid_expense_category_revision".
    static std::expected<SharedExpenseCategoryV1, sync::SyncFailure> apply(
        const std::optional<SharedExpenseCategoryV1>& previous, const sync::CanonicalList& changes);

    const domain::ExpenseCategoryRecord& record() const { return *record_; }
    const domain::DomainId& id() const;
    const domain::DomainId& portfolioId() const;
    // The built-in key, nullopt for a custom category.
    const std::optional<QString>& builtInKey() const;

    // "codec_version", "id", "portfolio_id", "origin", "built_in_key", "display_name",
    // "display_order", "receipt_expectation", "allowed_treatments_json", "is_utility_service",
    // "created_at", "updated_at", "archived_at", in that order.
    const sync::CanonicalMap& content() const { return content_; }
    // The nine fields that never change for a category, in identity order.
    sync::CanonicalMap identity() const;
    // contentDigest("expense_category_identity", identity()).
    QString identityDigest() const;
    // contentDigest("expense_category", content()).
    QString contentDigest() const;
    // One change per unit ("name", "order", "archive", "modified_at", in that order) whose field
    // differs from `previous` (every unit without one); "expense_category_identity_changed" when
    // `previous` has another identity.
    std::expected<sync::CanonicalList, sync::SyncFailure> changesSince(
        const std::optional<SharedExpenseCategoryV1>& previous) const;

private:
    SharedExpenseCategoryV1(std::shared_ptr<const domain::ExpenseCategoryRecord> record,
                            sync::CanonicalMap content);

    std::shared_ptr<const domain::ExpenseCategoryRecord> record_;
    sync::CanonicalMap content_;
};

}  // namespace corvel::data
