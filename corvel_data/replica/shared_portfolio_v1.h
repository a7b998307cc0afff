#pragma once

#include "corvel_data/replica/portfolio_row.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/instant.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"

#include <QString>

#include <expected>
#include <optional>

namespace corvel::data {

class PortfolioPersistenceGateway;
class SyncTransaction;

// The replica value of the workspace's portfolio row: display name, archive state and modified
// instant, with the created instant as its identity. It travels as three field units ("name",
// "archive", "modified_at") so that edits of different fields on different devices merge.
// Immutable; every operation returns new maps or a new value.
class SharedPortfolioV1 {
public:
    // The content map {"version": "1", "id", "display_name", "created_at", "updated_at",
    // "archived_at"}; any breach is "invalid_shared_portfolio". The display name holds 1 to 120
    // code points; instants are canonical instant texts, "archived_at" may be null.
    static std::expected<SharedPortfolioV1, sync::SyncFailure> decode(
        const sync::CanonicalMap& content);
    // The value of a stored row. Stored instants are read as ISO-8601 date-times (a "T" or a
    // blank between date and time); one without a zone is taken as UTC, so every device reads a
    // row alike. The is-active flag is not part of the value. Breaches as decode.
    static std::expected<SharedPortfolioV1, sync::SyncFailure> capture(const PortfolioRow& row);
    // "portfolios:" + the id a change names. A change that fails the change form's wire check
    // or has another key field carries the protocol code, one of another entity
    // "unsupported_portfolio_entity", a key that is no record id the id parser's message.
    static std::expected<QString, sync::SyncFailure> keyOf(const sync::CanonicalValue& change);
    // The value after applying unit changes over `previous` (or over nothing, when all three units
    // must come); every breach, of keyOf and decode included, is "invalid_portfolio_revision".
    static std::expected<SharedPortfolioV1, sync::SyncFailure> apply(
        const std::optional<SharedPortfolioV1>& previous, const sync::CanonicalList& changes);

    const sync::CanonicalMap& content() const { return content_; }
    QString entityKey() const;
    // The unit map of "name", "archive" or "modified_at"; "unsupported_portfolio_unit" else.
    std::expected<sync::CanonicalMap, sync::SyncFailure> unit(const QString& name) const;
    // The changes of the units that differ from `previous` (all three without one), in unit
    // order; "portfolio_identity_changed" when `previous` has another id or created instant.
    std::expected<sync::CanonicalList, sync::SyncFailure> changesSince(
        const std::optional<SharedPortfolioV1>& previous) const;

    // Writes the value into the `portfolios` row of `portfolioId` inside the open transaction: a
    // new row is inserted inactive; an existing one, whose created instant must be the value's
    // ("portfolio_identity_changed"), gets only its name, updated and archived instants. Throws
    // sync::SyncFailure: "transaction_ended", "wrong_projection_owner", "wrong_portfolio" (the
    // value is another portfolio's) or "portfolio_identity_changed"; nothing is written then.
    void materialize(PortfolioPersistenceGateway& gateway, SyncTransaction& transaction,
                     const domain::DomainId& portfolioId) const;

    const domain::DomainId& id() const { return id_; }
    const QString& displayName() const { return displayName_; }
    const domain::Instant& createdAt() const { return createdAt_; }
    const domain::Instant& updatedAt() const { return updatedAt_; }
    const std::optional<domain::Instant>& archivedAt() const { return archivedAt_; }

    friend bool operator==(const SharedPortfolioV1&, const SharedPortfolioV1&) = default;

private:
    SharedPortfolioV1(domain::DomainId id, QString displayName, domain::Instant createdAt,
                      domain::Instant updatedAt, std::optional<domain::Instant> archivedAt);

    domain::DomainId id_;
    QString displayName_;
    domain::Instant createdAt_;
    domain::Instant updatedAt_;
    std::optional<domain::Instant> archivedAt_;
    sync::CanonicalMap content_;
};

}  // namespace corvel::data
