#pragma once

#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/ops/protocol_operation.h"

#include <QList>

namespace corvel::sync {

// Plain operations and batch members only: every command is replaced by its
// members. Each origin and sequence counts once, at its first position; two
// different operations with one origin and sequence fail with "origin_equivocation".
ProtocolResult<QList<ProtocolOperation>> expandAtomicCommands(
    const QList<ProtocolOperation>& operations);

// Every atomic batch as one command: a command of the input is kept when it has
// exactly the members found for its batch; otherwise the members are verified as
// one batch and combined. Refuses a journal cut in which an operation has seen
// part of a batch but not all of it ("partial_atomic_causal_cut"), and passes on
// the codes of expansion and batch verification.
//
// The result lists the operations outside batches first (in the order met) and
// then one command per batch (in the order their first members were met). That is
// not a causal order: an operation made after a batch comes before the batch's
// command. Callers must not apply the list in order; sort it by causality (or
// resolve per unit) first.
ProtocolResult<QList<ProtocolOperation>> coalesceAtomicCommands(
    const QList<ProtocolOperation>& operations);

}  // namespace corvel::sync
