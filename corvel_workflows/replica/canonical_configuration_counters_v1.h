#pragma once

#include "corvel_domain/core/domain_id.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/ops/protocol_operation.h"
#include "corvel_workflows/conflicts/conflict_failure.h"
#include "corvel_workflows/replica/configuration_value_v1.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace corvel::workflows {

// The rows of the six counted configuration tables in one replica: its portfolio and the values
// in replica order (counterparty entries, listing platforms, document mappings, dashboard roots
// and scope defaults, property covers). A row whose children travel apart (a counterparty entry's
// links and aliases, a dashboard's widgets) carries a lock digest over them, by the unit key of
// its change.
struct ConfigurationCounterRowsV1 {
    domain::DomainId portfolio;
    QList<ConfigurationValueV1> values;
    QMap<QString, QString> childrenLocks;
};

// Translates between the row counters a device's repositories raise on every local write of a
// counted configuration row and the counters the journal settles for the same rows. The two
// numberings differ from device to device; only the journaled one is hashed, signed and exchanged.
// Failures are sync failures with the codes below; those of configuration values pass through.
// Stateless.
class CanonicalConfigurationCountersV1 {
public:
    // The six counted tables.
    static const QStringList& tables();

    // The journaled whole-record change of every counted row, from the committed operations.
    DomainResult<sync::CanonicalList> resolve(
        const domain::DomainId& portfolio, const QList<sync::ProtocolOperation>& operations) const;
    // The journaled changes, in the order of `resolved`, once every row is shown to equal its
    // journaled value except for the counter ("configuration_native_content_not_journaled").
    DomainResult<sync::CanonicalList> normalize(const ConfigurationCounterRowsV1& rows,
                                                const sync::CanonicalList& resolved) const;
    // The changes a local save journals: every journaled counter advances by exactly as much as
    // the row's own counter did; a row may not fall back, change identity or change content
    // without a rise ("configuration_counter_invalid_native_transition"), and a removed row
    // journals a delete and a removal carrying its journaled change.
    DomainResult<sync::CanonicalList> changesAfter(const ConfigurationCounterRowsV1& before,
                                                   const ConfigurationCounterRowsV1& after,
                                                   const sync::CanonicalList& resolved) const;
    // The changes to write for every value of `logical`, in order: each row keeps its own
    // counter, raised by one when its content or its children changed.
    DomainResult<sync::CanonicalList> project(const ConfigurationCounterRowsV1& native,
                                              const ConfigurationCounterRowsV1& logical) const;
};

}  // namespace corvel::workflows
