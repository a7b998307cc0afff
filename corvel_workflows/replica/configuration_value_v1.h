#pragma once

#include "corvel_domain/core/domain_id.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_workflows/conflicts/conflict_failure.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace corvel::workflows {

// The canonical value of one row of the eighteen configuration tables (listing platforms, use
// profiles, fee settings, dashboards, mappings, ...), behind one table-driven interface: a strict
// decoder, the row's identity, its whole-record change and the finer semantic units that
// concurrent edits of different column groups compete on, the rules of one revision, and the
// merge of semantic units onto a base value.
//
// The row itself is decoded and rebuilt by its record family; a table whose family this build
// does not carry is refused with "replica_family_unregistered:" and the family's name, never
// taken as empty. Structural and transition refusals are InvalidAggregate. Immutable.
class ConfigurationValueV1 {
public:
    // The value of one change of a configuration table: its "value" must be an object
    // ("expected_object"), its content must hold exactly the table's identity, semantic and
    // lifecycle columns, and the family must rebuild the very same change.
    static DomainResult<ConfigurationValueV1> decode(const sync::CanonicalMap& change);

    // The next revision of a row from exactly one change: the identity may not change, a row
    // counter must rise, and a set period end or archive instant stays as it is.
    static DomainResult<ConfigurationValueV1> apply(const ConfigurationValueV1* previous,
                                                    const sync::CanonicalList& changes);

    // The whole-record change as the family builds it.
    const sync::CanonicalMap& change() const;
    const sync::CanonicalMap& content() const;
    const QString& table() const;
    // None only for a dashboard widget, which belongs to its dashboard's portfolio.
    const std::optional<domain::DomainId>& portfolio() const;
    // A non-null "archived_at".
    bool archived() const;

    // contentDigest("configuration_identity", {"entity", "identity": the identity columns}).
    const QString& identityDigest() const;
    // Empty when `previous` has the same whole-record change, else that change.
    DomainResult<sync::CanonicalList> changesSince(const ConfigurationValueV1* previous) const;
    // One change per semantic group (in the table's group order) that differs from `previous`,
    // unit "configuration_<group>", holding the group's columns.
    sync::CanonicalList semanticChanges(const ConfigurationValueV1* previous) const;
    // This value with the semantic units written over its content in order (a later unit of one
    // group wins), decoded again; `current` must have this value's identity.
    DomainResult<ConfigurationValueV1> merge(const ConfigurationValueV1* current,
                                             const sync::CanonicalList& units) const;

    // The eighteen tables, and the record family that carries each.
    static const QStringList& tables();
    static QString familyOf(const QString& table);
    // Whether this build carries the family of the table; a row of a family it does not carry is
    // refused naming the family, never taken as empty.
    static bool carried(const QString& table);

private:
    struct Held;
    explicit ConfigurationValueV1(std::shared_ptr<const Held> held);

    std::shared_ptr<const Held> held_;
};

}  // namespace corvel::workflows
