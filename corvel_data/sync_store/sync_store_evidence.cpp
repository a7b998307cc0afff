#include "corvel_data/sync_store/canonical_fields.h"
#include "corvel_data/sync_store/store_failure.h"
#include "corvel_data/sync_store/sync_store.h"
#include "corvel_data/sync_store/sync_store_state.h"
#include "corvel_data/sync_store/trust_sync_authority.h"
#include "corvel_sync_protocol/ops/edit_stamp.h"
#include "corvel_sync_protocol/ops/protocol_operation.h"
#include "corvel_sync_protocol/reconcile/dataset_replacement.h"
#include "corvel_sync_protocol/wire/wire_message.h"
#include "corvel_sync_protocol/wire/wire_schema.h"

#include <QSet>

#include <exception>

namespace corvel::data {

namespace {

namespace fields = canonical_fields;

// Marks a call chain that is retaining a resolution: the value is the set of stores whose
// retention the chain is inside, so that a nested retention on the same store is refused
// while one on another store is not.
using EvidenceStores = QSet<const SyncStore*>;

OwnerCallContext::Key evidenceMarkerKey() {
    static const OwnerCallContext::Key key = OwnerCallContext::newKey();
    return key;
}

bool evidenceRetentionOf(const OwnerCallContext& context, const SyncStore* store) {
    const auto stores =
        std::static_pointer_cast<const EvidenceStores>(context.valueOf(evidenceMarkerKey()));
    return stores != nullptr && stores->contains(store);
}

OwnerCallContext evidenceRetentionContext(const OwnerCallContext& context, const SyncStore* store) {
    auto stores = std::make_shared<EvidenceStores>();
    if (const auto outer =
            std::static_pointer_cast<const EvidenceStores>(context.valueOf(evidenceMarkerKey()))) {
        *stores = *outer;
    }
    stores->insert(store);
    return context.entering(evidenceMarkerKey(), std::shared_ptr<const void>(std::move(stores)));
}

QString evidenceProofId(const sync::CanonicalMap& proof) {
    return fields::digest(u"clock_anchor",
                          sync::CanonicalValue(fields::map(proof, QStringLiteral("anchor"))));
}

sync::CanonicalList evidenceCoveragePoints(const QList<SyncStore::OriginRow>& rows, bool applied) {
    sync::CanonicalList points;
    for (const SyncStore::OriginRow& row : rows) {
        const QString& seq = applied ? row.applied : row.staged;
        if (seq == u"0") {
            continue;
        }
        points.append(SyncStore::freeze(sync::CanonicalMap{{QStringLiteral("origin"), row.origin},
                                                           {QStringLiteral("seq"), seq}}));
    }
    return points;
}

// What the read step of a resolution retention found, re-checked by its write step.
struct EvidenceInput {
    QString id;
    QByteArray signedBytes;
    sync::CanonicalMap signedOperation;
};

struct EvidenceReadStep {
    QString generation;
    QString membership;
    QList<sync::ProtocolOperation> operations;
    QList<EvidenceInput> inputs;
};

QString evidenceFailureCause(std::exception_ptr failure) {
    try {
        std::rethrow_exception(std::move(failure));
    } catch (const sync::ProtocolFormatError& error) {
        return QStringLiteral("resolution verifier: protocol: ") + error.code;
    } catch (const std::exception& error) {
        return QStringLiteral("resolution verifier: ") + QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("resolution verifier: unknown failure");
    }
}

}  // namespace

void SyncStore::retainClockProofInside(const sync::CanonicalMap& given) {
    const sync::CanonicalMap proof = freeze(given);
    protocolCheck(sync::validateWireType(u"clock_calibration", sync::CanonicalValue(proof)));
    const sync::CanonicalMap anchor = fields::map(proof, QStringLiteral("anchor"));
    requireSync(fields::text(anchor, QStringLiteral("environment")) == identity().environment() &&
                    fields::text(anchor, QStringLiteral("channel")) == u"production",
                "wrong_clock_scope");
    authority().verifyClockProof(proof);
    const QString id = fields::digest(u"clock_anchor", sync::CanonicalValue(anchor));
    const QList<SqlRow> kept = query("SELECT proof FROM bw_sync_clock_proofs WHERE id=?", {id});
    if (!kept.isEmpty()) {
        const sync::CanonicalMap stored = object(kept.front().bytes(u"proof"));
        requireSync(fields::digest(u"clock_proof", sync::CanonicalValue(stored)) ==
                        fields::digest(u"clock_proof", sync::CanonicalValue(proof)),
                    "clock_equivocation");
    }
    sql("INSERT OR IGNORE INTO bw_sync_clock_proofs VALUES (?,?)", {id, bytes(proof)});
}

void SyncStore::retainClockProof(const OwnerCallContext& context, const sync::CanonicalMap& proof) {
    const sync::CanonicalMap frozen = freeze(proof);
    transaction(context, [&](const OwnerCallContext&) { retainClockProofInside(frozen); });
}

QList<sync::CanonicalMap> SyncStore::readClockProofs(const OwnerCallContext& context) {
    QList<sync::CanonicalMap> proofs;
    transaction(context, [&](const OwnerCallContext&) {
        const QList<SqlRow> rows = query("SELECT id,proof FROM bw_sync_clock_proofs");
        proofs.reserve(rows.size());
        for (const SqlRow& row : rows) {
            const sync::CanonicalMap proof = object(row.bytes(u"proof"));
            requireSync(evidenceProofId(proof) == row.text(u"id"), "journal_corrupt");
            proofs.append(proof);
        }
    });
    return proofs;
}

void SyncStore::installClockCalibration(const OwnerCallContext& context,
                                        const ClockCommit& commit) {
    transaction(context, [&](const OwnerCallContext&) {
        retainClockProofInside(commit.proof());
        const QList<SqlRow> scope = query("SELECT clock FROM bw_sync_scope");
        if (scope.size() != 1) {
            throw std::runtime_error("the journal scope row is missing");
        }
        std::optional<sync::CanonicalMap> current;
        if (!scope.front().isNull(u"clock")) {
            current = object(scope.front().bytes(u"clock"));
        }

        const sync::CanonicalMap anchor = fields::map(commit.proof(), QStringLiteral("anchor"));
        const sync::CanonicalMap& clock = commit.clock();
        const sync::CanonicalValue previous = anchor.value(QStringLiteral("previous"));
        const sync::CanonicalValue expectedPrevious =
            current ? current->value(QStringLiteral("anchor")) : sync::CanonicalValue();
        bool accepted = fields::text(anchor, QStringLiteral("origin")) == identity().origin() &&
                        fields::text(anchor, QStringLiteral("quality")) == u"anchored" &&
                        previous == expectedPrevious;
        accepted = accepted &&
                   fields::text(clock, QStringLiteral("millis")) ==
                       fields::text(anchor, QStringLiteral("base_ms")) &&
                   fields::text(clock, QStringLiteral("anchor")) ==
                       fields::digest(u"clock_anchor", sync::CanonicalValue(anchor)) &&
                   fields::text(clock, QStringLiteral("quality")) == u"anchored";
        if (accepted && current) {
            accepted = protocolValue(sync::compareClock(clock, *current)) >= 0;
        }
        requireSync(accepted, "clock_calibration_rejected");
        sql("UPDATE bw_sync_scope SET clock=?,continuity=? WHERE singleton=1",
            {bytes(clock), bytes(commit.continuity())});
    });
}

SyncStore::Coverage SyncStore::readCoverage(const OwnerCallContext& context) {
    Coverage coverage;
    transaction(context, [&](const OwnerCallContext&) {
        const QList<OriginRow> rows = coverageOrigins();
        coverage.applied = evidenceCoveragePoints(rows, true);
        coverage.staged = evidenceCoveragePoints(rows, false);
    });
    return coverage;
}

void SyncStore::retainEvidence(const OwnerCallContext& context, const sync::CanonicalMap& item,
                               const ResolutionVerifier& verifier) {
    const sync::CanonicalMap frozen = freeze(item);
    const QString type = fields::text(frozen, QStringLiteral("type"));
    if (type == u"resolution") {
        requireSync(!context.carries(ownedKey()) && !evidenceRetentionOf(context, this),
                    "reentrant_command");
        retainResolutionEvidence(evidenceRetentionContext(context, this), frozen, verifier);
        return;
    }
    transaction(context, [&](const OwnerCallContext&) {
        const QString id = fields::text(frozen, QStringLiteral("id"));
        const sync::CanonicalMap payload = fields::map(frozen, QStringLiteral("payload"));
        if (type == u"clock") {
            requireSync(evidenceProofId(payload) == id, "evidence_digest");
            retainClockProofInside(payload);
            return;
        }
        if (type == u"checkpoint") {
            const QByteArray envelope = bytes(payload);
            const sync::WireMessage message = protocolValue(sync::decodeMessage(envelope));
            requireDataset(
                protocolValue(sync::DatasetReplacement::messageDataset(message.envelope())));
            requireSync(
                message.kindName() == u"checkpoint" &&
                    message.environment() == identity().environment() &&
                    message.channel() == u"production" &&
                    fields::digest(u"checkpoint_proof", sync::CanonicalValue(payload)) == id,
                "evidence_digest");
            authority().verifyCheckpoint(message.sender(), envelope);
            sql("INSERT OR IGNORE INTO bw_sync_checkpoint_proofs VALUES (?,?)", {id, envelope});
            return;
        }
        failSync("invalid_evidence");
    });
}

void SyncStore::retainResolutionEvidence(const OwnerCallContext& context,
                                         const sync::CanonicalMap& item,
                                         const ResolutionVerifier& verifier) {
    try {
        const QString id = fields::text(item, QStringLiteral("id"));
        const sync::CanonicalMap record = fields::map(item, QStringLiteral("payload"));
        requireSync(fields::digest(u"resolution", sync::CanonicalValue(record)) == id,
                    "evidence_digest");
        const sync::CanonicalValue inputsValue = record.value(QStringLiteral("inputs"));
        QStringList inputIds;
        if (const sync::CanonicalList* inputs = inputsValue.toArray()) {
            for (const sync::CanonicalValue& input : *inputs) {
                const QString* text = input.toString();
                requireSync(text != nullptr, "invalid_resolution");
                inputIds.append(*text);
            }
        }
        requireSync(!inputIds.isEmpty(), "invalid_resolution");

        EvidenceReadStep read;
        transaction(context, [&](const OwnerCallContext&) {
            read.generation = datasetGeneration();
            read.membership = authority().currentMembership();
            for (const QString& inputId : inputIds) {
                const QList<SqlRow> rows =
                    query("SELECT signed FROM bw_sync_operations WHERE id=? AND state='applied'",
                          {inputId});
                requireSync(!rows.isEmpty(), "missing_resolution_operation");
                EvidenceInput input{inputId, rows.front().bytes(u"signed"), {}};
                input.signedOperation = object(input.signedBytes);
                verifyOperation(input.signedOperation);
                const sync::CanonicalMap operation =
                    fields::map(input.signedOperation, QStringLiteral("operation"));
                protocolCheck(
                    sync::validateWireType(u"operation", sync::CanonicalValue(operation)));
                read.operations.append(protocolValue(
                    sync::ProtocolOperation::create(sync::CanonicalValue(operation))));
                read.inputs.append(std::move(input));
            }
            requireSync(authority().currentMembership() == read.membership, "membership_changed");
        });

        verifier(record, read.operations);

        transaction(context, [&](const OwnerCallContext&) {
            requireDataset(read.generation);
            requireSync(authority().currentMembership() == read.membership, "membership_changed");
            for (const EvidenceInput& input : read.inputs) {
                const QList<SqlRow> rows =
                    query("SELECT signed=? AS bytes_match,state FROM bw_sync_operations WHERE id=?",
                          {input.signedBytes, input.id});
                requireSync(!rows.isEmpty() && rows.front().text(u"state") == u"applied",
                            "missing_resolution_operation");
                requireSync(rows.front().value(u"bytes_match").toLongLong() == 1,
                            "journal_corrupt");
                verifyOperation(input.signedOperation);
            }
            requireSync(authority().currentMembership() == read.membership, "membership_changed");
            sql("INSERT OR IGNORE INTO bw_sync_resolutions VALUES (?,?,?)",
                {id, inputIds.front(), bytes(record)});
        });
    } catch (const sync::SyncFailure&) {
        throw;
    } catch (...) {
        // The verifier runs between the two transactions, so its own failures are turned into
        // the store's code here rather than by a section; the cause is kept all the same.
        d_->remember(evidenceFailureCause(std::current_exception()));
        failSync("transaction_failed");
    }
}

}  // namespace corvel::data
