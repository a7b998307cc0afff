#pragma once

#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/instant.h"
#include "corvel_domain/core/local_date.h"
#include "corvel_domain/properties/property_records.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <expected>
#include <optional>
#include <variant>

namespace corvel::data {

// The six tables of a portfolio's scope: three root tables and the extension row of each.
enum class SharedScopeKind {
    propertyRoot,
    groupRoot,
    membership,
    propertyMetadata,
    groupMetadata,
    membershipOrder,
};

// One named unit of a scope value's changeable fields.
struct SharedScopeUnit {
    QString name;
    QStringList fields;
};

// What is fixed per kind: the table, the key column, the content keys in building order, the
// fields that never change, the units in change order and the code of every decoding failure.
struct SharedScopeForm {
    SharedScopeKind kind;
    QString entity;
    QString keyField;
    QStringList contentKeys;
    QStringList identityFields;
    QList<SharedScopeUnit> units;
    QString invalidCode;
};

const SharedScopeForm& sharedScopeForm(SharedScopeKind kind);
// The form of a table name; nullptr for a table that holds no scope values.
const SharedScopeForm* sharedScopeFormOf(const QString& entity);

// The fields of a listing's extension row.
struct SharedPropertyMetadataFields {
    domain::DomainId propertyId;
    domain::DomainId portfolioId;
    std::optional<QString> nickname;
    std::optional<QString> partialLocation;
    std::optional<domain::LocalDate> activeFrom;
    std::optional<domain::LocalDate> activeTo;
    std::optional<QString> notes;
    std::int64_t displayOrder = 0;
    std::int64_t version = 1;
    domain::Instant updatedAt;
};

// The fields of a group's extension row.
struct SharedGroupMetadataFields {
    domain::DomainId propertyGroupId;
    domain::DomainId portfolioId;
    std::int64_t displayOrder = 0;
    std::int64_t version = 1;
    domain::Instant updatedAt;
    std::optional<QString> notes;
};

// The fields of a membership's order row.
struct SharedMembershipOrderFields {
    domain::DomainId membershipId;
    domain::DomainId portfolioId;
    std::int64_t memberOrder = 0;
    std::int64_t version = 1;
    domain::Instant updatedAt;
};

// One row of one scope table as canonical content, split into identity fields (fixed once the
// row exists) and named units of changeable fields, so that edits travel unit by unit. A root
// wraps the shared record (display order 0 and version 1: those travel in the extension rows);
// an extension value holds its fields. Immutable.
class SharedScopeValueV1 {
public:
    // Alternatives in the order of SharedScopeKind.
    using Fields = std::variant<domain::PropertyRecord, domain::PropertyGroupRecord,
                                domain::PropertyGroupMembershipRecord, SharedPropertyMetadataFields,
                                SharedGroupMetadataFields, SharedMembershipOrderFields>;

    // The content map of the fields, keys in the kind's building order: ids as their text,
    // instants canonical, dates "YYYY-MM-DD", counters decimal text, absent optionals null.
    static sync::CanonicalMap contentOf(const Fields& fields);
    // The strict decoder of the table's kind; "unsupported_scope_entity" for another table.
    static std::expected<SharedScopeValueV1, sync::SyncFailure> decode(
        const QString& entity, const sync::CanonicalMap& content);
    // The strict decoder of one kind; every failure is the kind's code ("invalid_property_root",
    // "invalid_group_root", "invalid_membership", "invalid_property_metadata",
    // "invalid_group_metadata", "invalid_membership_order").
    static std::expected<SharedScopeValueV1, sync::SyncFailure> decode(
        SharedScopeKind kind, const sync::CanonicalMap& content);
    // The value rebuilt from a non-empty batch of unit changes of one value over `previous` (or
    // over nothing, when every unit must come); every failure is "invalid_scope_revision".
    static std::expected<SharedScopeValueV1, sync::SyncFailure> apply(
        const std::optional<SharedScopeValueV1>& previous, const sync::CanonicalList& changes);

    SharedScopeKind kind() const { return static_cast<SharedScopeKind>(fields_.index()); }
    const SharedScopeForm& form() const { return sharedScopeForm(kind()); }
    const QString& entity() const { return form().entity; }
    const QString& keyField() const { return form().keyField; }
    const QStringList& identityFields() const { return form().identityFields; }
    const QList<SharedScopeUnit>& units() const { return form().units; }

    // The id of the row, or of the row an extension value extends.
    const domain::DomainId& keyId() const;
    // {keyField: key id text}.
    sync::CanonicalMap key() const;
    // "<entity>:<key id>".
    const QString& entityKey() const { return entityKey_; }
    const domain::DomainId& portfolioId() const;
    const sync::CanonicalMap& content() const { return content_; }
    // Each identity field with its content value, in identity order.
    sync::CanonicalMap identity() const;
    // contentDigest("scope_identity", {"entity", "identity"}).
    const QString& identityDigest() const { return identityDigest_; }
    // Each field of the named unit with its content value; empty for a name that is no unit.
    sync::CanonicalMap unit(const QString& name) const;
    // One change per unit whose fields differ from `previous` (every unit without one), in unit
    // order; "scope_identity_changed" when `previous` has another identity.
    std::expected<sync::CanonicalList, sync::SyncFailure> changesSince(
        const std::optional<SharedScopeValueV1>& previous) const;

    const Fields& fields() const { return fields_; }
    // The kind's fields; nullptr for a value of another kind.
    template <class T>
    const T* as() const {
        return std::get_if<T>(&fields_);
    }

private:
    SharedScopeValueV1(Fields fields, sync::CanonicalMap content, QString identityDigest);
    static std::expected<SharedScopeValueV1, sync::SyncFailure> make(Fields fields);

    Fields fields_;
    sync::CanonicalMap content_;
    QString entityKey_;
    QString identityDigest_;
};

}  // namespace corvel::data
