#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/sync_store/canonical_fields.h"
#include "corvel_data/sync_store/decimal_sequence.h"
#include "corvel_data/sync_store/journal_rows.h"
#include "corvel_data/sync_store/store_failure.h"
#include "corvel_data/sync_store/sync_store.h"
#include "corvel_data/sync_store/sync_store_state.h"
#include "corvel_data/sync_store/sync_transaction.h"
#include "corvel_data/sync_store/trust_sync_authority.h"
#include "corvel_sync_protocol/batches/atomic_mutation_batch.h"
#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"
#include "corvel_sync_protocol/wire/wire_schema.h"

#include <QHash>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <vector>

namespace corvel::data {

namespace {

using namespace Qt::Literals::StringLiterals;
namespace fields = canonical_fields;

// What a signature takes in an "operations" message: the unpadded base64url text of 64 bytes.
// The transport probe of a plan uses this placeholder, so the signed operation will fit too.
QString commitPlaceholderSignature() {
    return QString(86, u'A');
}

// A save that fits one operation is that operation; a larger one is the members of one atomic
// command (the command's member list holds them in sequence order). One canonical byte list
// per member.
struct CommitPrepared {
    sync::ProtocolOperation operation;
    QList<QByteArray> unsignedBytes;
};

struct CommitPlan {
    std::optional<CommitPrepared> prepared;
    std::optional<sync::AtomicMutationBatch> batch;
};

// Closes the handle given to a callback however the callback ends.
struct CommitTransactionCloser {
    SyncTransaction& transaction;
    ~CommitTransactionCloser() { transaction.close(); }
};

// The projection commit a callback returned, checked and frozen.
ProjectionCommit commitCheckedProjection(const ProjectionCommit& given) {
    protocolCheck(sync::validateWireType(u"name", sync::CanonicalValue(given.calculationVersion)));
    protocolCheck(sync::validateWireType(u"hex", sync::CanonicalValue(given.projectionDigest)));
    ProjectionCommit checked = given;
    if (given.aggregate) {
        checked.aggregate = SyncStore::freeze(protocolValue(sync::object(*given.aggregate)));
    }
    return checked;
}

std::optional<sync::CanonicalMap> commitStoredMap(const SqlRow& row, QStringView column) {
    if (row.isNull(column)) {
        return std::nullopt;
    }
    return SyncStore::object(row.bytes(column));
}

std::uint64_t commitDecimal(const sync::CanonicalMap& map, const QString& key) {
    return protocolValue(sync::unsignedDecimal(map.value(key)));
}

sync::CanonicalMap commitSignedProbe(const sync::CanonicalMap& operation) {
    return sync::CanonicalMap{{u"operation"_s, operation},
                              {u"signature"_s, commitPlaceholderSignature()}};
}

// The save as one operation, or, when that operation would break the wire limits, its changes
// cut into the parts of one atomic batch.
CommitPlan commitPlanLocalMutation(const SyncIdentity& identity, const sync::CanonicalMap& base,
                                   std::uint64_t sequence, const std::optional<QString>& head,
                                   const sync::CanonicalList& context,
                                   const sync::CanonicalMap& clock,
                                   const sync::CanonicalList& changes) {
    const sync::CanonicalList sorted = protocolValue(sync::sortedChanges(changes));
    sync::CanonicalMap document = base;
    document.insert(u"seq"_s, sequenceText(sequence));
    document.insert(u"prev"_s, head ? sync::CanonicalValue(*head) : sync::CanonicalValue());
    document.insert(u"context"_s, context);
    document.insert(u"clock"_s, clock);
    document.insert(u"changes"_s, sorted);
    try {
        sync::ProtocolOperation operation =
            protocolValue(sync::ProtocolOperation::create(document));
        SyncStore::checkTransport(identity, commitSignedProbe(operation.value()));
        (void)operation.id();
        QByteArray bytes = SyncStore::bytes(operation.value());
        return CommitPlan{CommitPrepared{std::move(operation), {std::move(bytes)}}, std::nullopt};
    } catch (const sync::ProtocolFormatError& error) {
        if (error.code != u"list_limit" && error.code != u"message_too_large") {
            throw;
        }
    }
    sync::AtomicMutationBatch batch = protocolValue(sync::AtomicMutationBatch::partition(changes));
    requireSync(batch.parts().size() >= 2, "mutation_unit_too_large");
    return CommitPlan{std::nullopt, std::move(batch)};
}

// The context of an atomic member: every other origin's point as the save found it, and this
// origin's point just below the member, sorted by origin.
sync::CanonicalList commitMemberContext(const sync::CanonicalList& context, const QString& own,
                                        std::uint64_t sequence) {
    QList<std::pair<QString, sync::CanonicalValue>> points;
    for (const sync::CanonicalValue& point : context) {
        const sync::CanonicalMap map = protocolValue(sync::object(point));
        const QString origin = fields::text(map, u"origin"_s);
        if (origin != own) {
            points.append({origin, point});
        }
    }
    if (sequence > 1) {
        points.append(
            {own, sync::CanonicalMap{{u"origin"_s, own}, {u"seq"_s, sequenceText(sequence - 1)}}});
    }
    std::sort(points.begin(), points.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    sync::CanonicalList sorted;
    sorted.reserve(points.size());
    for (const auto& point : points) {
        sorted.append(point.second);
    }
    return sorted;
}

CommitPrepared commitPrepareAtomicMutation(const SyncIdentity& identity,
                                           const sync::CanonicalMap& base, std::uint64_t start,
                                           const std::optional<QString>& head,
                                           const sync::CanonicalList& context,
                                           const QList<sync::CanonicalMap>& clocks,
                                           const sync::AtomicMutationBatch& batch) {
    const QString own = fields::text(base, u"origin"_s);
    QList<sync::ProtocolOperation> members;
    QList<QByteArray> unsignedBytes;
    std::uint64_t sequence = start;
    for (qsizetype index = 0; index < batch.parts().size(); ++index) {
        if (index > 0) {
            sequence = nextSequence(sequence);
        }
        sync::CanonicalMap document = base;
        document.insert(u"seq"_s, sequenceText(sequence));
        if (index == 0) {
            document.insert(u"prev"_s, head ? sync::CanonicalValue(*head) : sync::CanonicalValue());
        } else {
            document.insert(u"prev"_s, members.back().id());
        }
        document.insert(u"context"_s, commitMemberContext(context, own, sequence));
        document.insert(u"clock"_s, clocks.at(index));
        document.insert(u"changes"_s, batch.parts().at(index));
        document.insert(u"mutation_batch"_s,
                        protocolValue(batch.metadata(index, start, clocks.first())));
        sync::ProtocolOperation member =
            protocolValue(sync::ProtocolOperation::create(SyncStore::freeze(document)));
        SyncStore::checkTransport(identity, commitSignedProbe(member.value()));
        (void)member.id();
        unsignedBytes.append(SyncStore::bytes(member.value()));
        members.append(std::move(member));
    }
    const QList<sync::ProtocolOperation> ordered =
        protocolValue(sync::AtomicMutationBatch::verify(members));
    sync::ProtocolOperation command = sync::ProtocolOperation::command(ordered);
    (void)command.id();
    return CommitPrepared{std::move(command), std::move(unsignedBytes)};
}

}  // namespace

std::unique_ptr<SyncStore> SyncStore::attach(const OwnerCallContext& context,
                                             std::shared_ptr<TrustSyncAuthority> authority,
                                             std::shared_ptr<VerifiedBlobFiles> files,
                                             std::shared_ptr<OriginSyncClock> clock,
                                             std::shared_ptr<SyncProofSigner> signer,
                                             PortfolioDatabase& database, SyncIdentity identity) {
    if (!signer) {
        throw std::invalid_argument("a signing sync store needs the device's signer");
    }
    std::unique_ptr<SyncStore> store = attach(context, std::move(authority), std::move(files),
                                              std::move(clock), database, std::move(identity));
    // Before anyone else holds the store, so it is never read while being set.
    store->d_->signer = std::move(signer);
    return store;
}

QString SyncStore::commitLocal(const OwnerCallContext& context, const QString& commandId,
                               const sync::CanonicalMap& metadata, const Mutate& mutate,
                               const Resolve& resolve) {
    protocolCheck(sync::validateWireType(u"hex", sync::CanonicalValue(commandId)));
    const QString intent = fields::digest(u"command_intent", sync::CanonicalValue(metadata));
    if (!mutate) {
        throw std::invalid_argument("a local commit needs its mutate callback");
    }

    QString last;
    transaction(context, [&](const OwnerCallContext& inner) {
        const QList<SqlRow> command =
            query("SELECT * FROM bw_sync_commands WHERE id=?", {commandId});
        if (!command.isEmpty()) {
            requireSync(command.front().text(u"intent") == intent, "command_reused");
            last = command.front().text(u"operation_id");
            return;
        }

        const QString membership = authority().currentMembership();
        MutationCommit mutation;
        {
            SyncTransaction handle(database());
            const CommitTransactionCloser closer{handle};
            mutation = mutate(inner, handle);
        }
        requireSync(authority().currentMembership() == membership, "trust_changed");
        requireSync(!mutation.changes.isEmpty(), "unjournaled_mutation");
        ProjectionCommit projection = commitCheckedProjection(mutation.projection);
        sync::CanonicalList changes;
        changes.reserve(mutation.changes.size());
        for (const sync::CanonicalMap& change : std::as_const(mutation.changes)) {
            changes.append(freeze(change));
        }

        const OriginRow row = origin(identity().origin());
        const QList<SqlRow> scopeRows = query("SELECT clock,continuity FROM bw_sync_scope");
        if (scopeRows.size() != 1) {
            throw std::logic_error("the scope row is missing");
        }
        const std::optional<sync::CanonicalMap> storedClock =
            commitStoredMap(scopeRows.front(), u"clock");
        const std::optional<sync::CanonicalMap> storedContinuity =
            commitStoredMap(scopeRows.front(), u"continuity");

        // Each clock step: its wire shape, its proof kept, and an anchor of this origin that the
        // proof vouches for.
        const auto checkedStep = [&](const ClockCommit& step) {
            authority().verifyClock(step.clock());
            retainClockProofInside(step.proof());
            const sync::CanonicalMap anchor = fields::map(step.proof(), u"anchor"_s);
            requireSync(fields::digest(u"clock_anchor", sync::CanonicalValue(anchor)) ==
                                fields::text(step.clock(), u"anchor"_s) &&
                            fields::text(anchor, u"origin"_s) == identity().origin(),
                        "wrong_clock_anchor");
        };
        std::vector<ClockCommit> steps{clock().next(storedClock, storedContinuity)};
        checkedStep(steps.front());
        if (storedClock) {
            const std::uint64_t millis = commitDecimal(steps.front().clock(), u"millis"_s);
            const std::uint64_t storedMillis = commitDecimal(*storedClock, u"millis"_s);
            requireSync(
                millis > storedMillis ||
                    (millis == storedMillis && commitDecimal(steps.front().clock(), u"counter"_s) >
                                                   commitDecimal(*storedClock, u"counter"_s)),
                "clock_regressed");
        }

        const std::uint64_t first = nextSequence(sequenceValue(row.applied));
        const sync::CanonicalList causal = SyncStore::context();
        sync::CanonicalMap base{
            {u"environment"_s, identity().environment()},
            {u"channel"_s, u"production"_s},
            {u"membership"_s, membership},
            {u"origin"_s, identity().origin()},
        };
        if (datasetReplacement()) {
            base.insert(u"generation"_s, datasetGeneration());
        }

        CommitPlan plan = commitPlanLocalMutation(identity(), base, first, row.head, causal,
                                                  steps.front().clock(), changes);
        if (plan.batch) {
            for (qsizetype part = 1; part < plan.batch->parts().size(); ++part) {
                steps.push_back(clock().next(steps.back().clock(), steps.back().continuity()));
                checkedStep(steps.back());
            }
            QList<sync::CanonicalMap> clocks;
            for (const ClockCommit& step : std::as_const(steps)) {
                clocks.append(step.clock());
            }
            plan.prepared = commitPrepareAtomicMutation(identity(), base, first, row.head, causal,
                                                        clocks, *plan.batch);
        }
        const CommitPrepared& prepared = *plan.prepared;
        const QList<sync::ProtocolOperation> members =
            prepared.operation.isCommand() ? prepared.operation.members()
                                           : QList<sync::ProtocolOperation>{prepared.operation};

        sqlite::Connection& connection = database().connection();
        for (qsizetype index = 0; index < members.size(); ++index) {
            const sync::ProtocolOperation& member = members.at(index);
            requireClock(member);
            verifyClockStep(member);
            requireSync(journal::blobsReady(files(), member), "missing_local_blob");
            journal::insert(connection, member, true, std::nullopt, {},
                            prepared.unsignedBytes.at(index));
        }

        if (resolve) {
            SyncTransaction handle(database());
            const CommitTransactionCloser closer{handle};
            projection = commitCheckedProjection(resolve(inner, handle, prepared.operation));
        }
        QHash<QString, QStringList> expandedAtomic;
        for (const sync::ProtocolOperation& member : members) {
            recordResolution(member, projection, std::nullopt, &expandedAtomic);
        }

        last = members.back().id();
        const QString lastSequence = sequenceText(members.back().sequence());
        sql("INSERT INTO bw_sync_commands VALUES (?,?,?)", {commandId, intent, last});
        sql("UPDATE bw_sync_origins SET applied=?,staged=?,head=? WHERE origin=?",
            {lastSequence, lastSequence, last, identity().origin()});
        sql("UPDATE bw_sync_scope SET clock=?,continuity=? WHERE singleton=1",
            {bytes(steps.back().clock()), bytes(steps.back().continuity())});
        refreshPeersInside();
        requireSync(authority().currentMembership() == membership, "trust_changed");
        foreignKeys();
    });
    d_->changed();
    return last;
}

}  // namespace corvel::data
