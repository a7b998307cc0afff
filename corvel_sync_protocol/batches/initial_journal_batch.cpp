#include "corvel_sync_protocol/batches/initial_journal_batch.h"

#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"

#include <QSet>

#include <algorithm>

namespace corvel::sync {

using namespace Qt::Literals::StringLiterals;

struct InitialJournalBatch::State {
    QList<CanonicalList> parts;
    QString digest;
    CanonicalList changes;
};

namespace {

// The last batch verified on this thread, held weakly: it never keeps operations
// or batches alive, and each thread (main engine, every worker) has its own.
struct VerificationSlot {
    QList<ProtocolOperation::WeakRef> operations;
    std::weak_ptr<const InitialJournalBatch::State> batch;
};

thread_local VerificationSlot slot;

std::shared_ptr<const InitialJournalBatch::State> remembered(
    const QList<ProtocolOperation>& operations) {
    auto batch = slot.batch.lock();
    if (batch == nullptr || slot.operations.size() != operations.size()) {
        return nullptr;
    }
    for (qsizetype i = 0; i < operations.size(); ++i) {
        if (!slot.operations[i].refersTo(operations[i])) {
            return nullptr;
        }
    }
    return batch;
}

}  // namespace

ProtocolResult<InitialJournalBatch> InitialJournalBatch::verify(
    const QList<ProtocolOperation>& operations) {
    QList<ProtocolOperation> sorted = operations;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.sequence() < b.sequence(); });
    CORVEL_PROTOCOL_TRY(
        requireProtocol(!sorted.isEmpty() && sorted.front().value().contains(u"initial_batch"_s),
                        "initial_batch_missing"));
    const ProtocolOperation& first = sorted.front();
    const auto batch = object(first.value().value(u"initial_batch"_s));
    CORVEL_PROTOCOL_TRY(batch);
    const auto count = unsignedDecimal(batch->value(u"count"_s));
    CORVEL_PROTOCOL_TRY(count);
    CORVEL_PROTOCOL_TRY(requireProtocol(*count == static_cast<std::uint64_t>(sorted.size()),
                                        "initial_batch_incomplete"));

    if (auto known = remembered(sorted)) {
        return InitialJournalBatch(std::move(known));
    }

    auto state = std::make_shared<State>();
    QSet<QString> units;
    QSet<QString> earlierRecords;
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        const ProtocolOperation& operation = sorted[i];
        const auto own = object(operation.value().value(u"initial_batch"_s));
        CORVEL_PROTOCOL_TRY(own);
        const CanonicalValue expectedPrev =
            i == 0 ? CanonicalValue() : CanonicalValue(sorted[i - 1].id());
        const bool chained = operation.origin() == first.origin() &&
                             operation.environment() == first.environment() &&
                             operation.channel() == first.channel() &&
                             operation.membership() == first.membership() &&
                             operation.sequence() == static_cast<std::uint64_t>(i + 1) &&
                             operation.value().value(u"prev"_s) == expectedPrev &&
                             own->value(u"digest"_s) == batch->value(u"digest"_s) &&
                             own->value(u"count"_s) == batch->value(u"count"_s);
        CORVEL_PROTOCOL_TRY(requireProtocol(chained, "initial_batch_chain_invalid"));

        QSet<QString> records;
        const auto& byUnit = operation.changesByUnit();
        for (auto it = byUnit.constBegin(); it != byUnit.constEnd(); ++it) {
            CORVEL_PROTOCOL_TRY(
                requireProtocol(!units.contains(it.key()), "initial_batch_units_not_unique"));
            units.insert(it.key());
            const auto record = contentDigest(
                u"initial_record", CanonicalMap{{u"entity"_s, it.value().value(u"entity"_s)},
                                                {u"key"_s, it.value().value(u"key"_s)}});
            CORVEL_PROTOCOL_TRY(record);
            CORVEL_PROTOCOL_TRY(
                requireProtocol(!earlierRecords.contains(*record), "initial_batch_split_record"));
            records.insert(*record);
        }
        earlierRecords.unite(records);
        state->parts.append(operation.changes());
        state->changes.append(operation.changes());
    }

    CanonicalList partDigests;
    for (const CanonicalList& part : state->parts) {
        const auto digest = contentDigest(u"initial_journal_part", part);
        CORVEL_PROTOCOL_TRY(digest);
        partDigests.append(*digest);
    }
    const auto digest = contentDigest(u"initial_journal_batch", partDigests);
    CORVEL_PROTOCOL_TRY(digest);
    CORVEL_PROTOCOL_TRY(requireProtocol(CanonicalValue(*digest) == batch->value(u"digest"_s),
                                        "initial_batch_digest_mismatch"));
    state->digest = *digest;

    std::shared_ptr<const State> result = std::move(state);
    if (sorted.size() <= kRememberedOperations) {
        slot.operations.clear();
        for (const ProtocolOperation& operation : sorted) {
            slot.operations.append(ProtocolOperation::WeakRef(operation));
        }
        slot.batch = result;
    } else {
        slot = VerificationSlot();
    }
    return InitialJournalBatch(std::move(result));
}

const QList<CanonicalList>& InitialJournalBatch::parts() const {
    return state_->parts;
}

const QString& InitialJournalBatch::digest() const {
    return state_->digest;
}

const CanonicalList& InitialJournalBatch::changes() const {
    return state_->changes;
}

}  // namespace corvel::sync
