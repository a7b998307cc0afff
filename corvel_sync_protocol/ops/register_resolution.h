#pragma once

#include "corvel_sync_protocol/ops/protocol_operation.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvel::sync {

// The current value of one register (one record unit).
struct RegisterResolution {
    // The concurrent heads (operations no other of the register observes),
    // ascending by edit stamp.
    QList<ProtocolOperation> frontier;
    // The head with the greatest edit stamp: the last of the frontier.
    ProtocolOperation winner;
};

// Decides a register from every operation that wrote it. Without a unit key each
// operation must change exactly one unit; with one, each must change that unit
// ("register_requires_one_selected_unit"). The operations must share one
// environment, channel, generation and unit ("register_scope_mismatch") and form
// a consistent causal history ("origin_equivocation", "causal_cycle",
// "nontransitive_context"); none at all is "empty_register". The same operation
// given twice counts once.
ProtocolResult<RegisterResolution> resolveRegister(const QList<ProtocolOperation>& operations,
                                                   const std::optional<QString>& unitKey);

}  // namespace corvel::sync
