#include "corvel_sync_protocol/batches/atomic_mutation_batch.h"

#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"
#include "corvel_sync_protocol/ops/edit_stamp.h"
#include "corvel_sync_protocol/ops/unit_key.h"
#include "corvel_sync_protocol/wire/wire_schema.h"

#include <QSet>

#include <algorithm>

namespace corvel::sync {
namespace {

using namespace Qt::Literals::StringLiterals;

struct SizedChange {
    qsizetype bytes;
    QString unitKey;
    CanonicalValue change;
};

ProtocolResult<QString> batchDigest(const QList<CanonicalList>& parts) {
    CanonicalList partDigests;
    partDigests.reserve(parts.size());
    for (const CanonicalList& part : parts) {
        const auto digest = contentDigest(u"atomic_mutation_part", part);
        CORVEL_PROTOCOL_TRY(digest);
        partDigests.append(*digest);
    }
    return contentDigest(u"atomic_mutation", partDigests);
}

ProtocolResult<QString> editClockDigest(const CanonicalValue& clock) {
    return contentDigest(u"edit_clock", clock);
}

VersionVector withoutOrigin(VersionVector context, const QString& origin) {
    context.remove(origin);
    return context;
}

}  // namespace

ProtocolResult<AtomicMutationBatch> AtomicMutationBatch::partition(const CanonicalList& changes) {
    QList<SizedChange> records;
    qint64 total = 0;
    for (const CanonicalValue& change : changes) {
        CORVEL_PROTOCOL_TRY(
            requireProtocol(records.size() < kMaxChanges, "mutation_batch_capacity"));
        CORVEL_PROTOCOL_TRY(validateWireType(u"change", change));
        const auto copy = freezeCanonical(change);
        CORVEL_PROTOCOL_TRY(copy);
        const auto map = object(*copy);
        CORVEL_PROTOCOL_TRY(map);
        const auto bytes = canonicalBytes(*copy);
        CORVEL_PROTOCOL_TRY(bytes);
        const qsizetype size = bytes->size();
        CORVEL_PROTOCOL_TRY(requireProtocol(size <= kMaxUnitBytes, "mutation_unit_too_large"));
        total += size + 1;
        CORVEL_PROTOCOL_TRY(requireProtocol(total + 2 * (records.size() + 1) <= kMaxBatchBytes,
                                            "mutation_batch_capacity"));
        const auto unitKey = changeUnitKey(*map);
        CORVEL_PROTOCOL_TRY(unitKey);
        records.append(SizedChange{size, *unitKey, *copy});
    }
    CORVEL_PROTOCOL_TRY(requireProtocol(!records.isEmpty(), "empty_mutation_batch"));

    std::stable_sort(records.begin(), records.end(),
                     [](const auto& a, const auto& b) { return a.unitKey < b.unitKey; });

    QList<CanonicalList> parts;
    CanonicalList current;
    qsizetype estimate = 2;  // "[" and "]"
    const QString* previousKey = nullptr;
    for (const SizedChange& record : records) {
        CORVEL_PROTOCOL_TRY(requireProtocol(
            previousKey == nullptr || *previousKey != record.unitKey, "mutation_duplicate_unit"));
        previousKey = &record.unitKey;
        if (!current.isEmpty() &&
            (current.size() >= kMaxPartChanges || estimate + record.bytes + 1 > kPartByteBudget)) {
            parts.append(std::move(current));
            current = CanonicalList();
            estimate = 2;
        }
        current.append(record.change);
        estimate += record.bytes + 1;
    }
    parts.append(std::move(current));
    CORVEL_PROTOCOL_TRY(requireProtocol(parts.size() <= kMaxParts, "mutation_batch_capacity"));

    const auto digest = batchDigest(parts);
    CORVEL_PROTOCOL_TRY(digest);
    return AtomicMutationBatch(std::move(parts), *digest);
}

ProtocolResult<CanonicalMap> AtomicMutationBatch::metadata(qsizetype index, std::uint64_t start,
                                                           const CanonicalMap& editClock) const {
    const CanonicalMap batch{
        {u"digest"_s, digest_},
        {u"index"_s, QString::number(index + 1)},
        {u"count"_s, QString::number(parts_.size())},
        {u"start"_s, QString::number(start)},
        {u"edit_clock"_s, editClock},
    };
    CORVEL_PROTOCOL_TRY(validateWireType(u"mutation_batch", batch));
    return batch;
}

ProtocolResult<QList<ProtocolOperation>> AtomicMutationBatch::verify(
    const QList<ProtocolOperation>& operations) {
    QList<ProtocolOperation> members = operations;
    std::stable_sort(members.begin(), members.end(),
                     [](const auto& a, const auto& b) { return a.sequence() < b.sequence(); });
    CORVEL_PROTOCOL_TRY(requireProtocol(!members.isEmpty() && members.size() <= kMaxParts,
                                        "mutation_batch_capacity"));

    const ProtocolOperation& first = members.front();
    const auto batch = object(first.value().value(u"mutation_batch"_s));
    CORVEL_PROTOCOL_TRY(batch);
    const auto start = unsignedDecimal(batch->value(u"start"_s), true);
    CORVEL_PROTOCOL_TRY(start);
    const auto count = unsignedDecimal(batch->value(u"count"_s));
    CORVEL_PROTOCOL_TRY(count);
    CORVEL_PROTOCOL_TRY(requireProtocol(*count == static_cast<std::uint64_t>(members.size()),
                                        "mutation_batch_incomplete"));
    CORVEL_PROTOCOL_TRY(
        requireProtocol(members.size() >= 2 && *start == first.sequence(), "mutation_batch_start"));
    const auto batchClock = editClockDigest(batch->value(u"edit_clock"_s));
    CORVEL_PROTOCOL_TRY(batchClock);
    const auto firstClock = editClockDigest(first.value().value(u"clock"_s));
    CORVEL_PROTOCOL_TRY(firstClock);
    CORVEL_PROTOCOL_TRY(requireProtocol(*batchClock == *firstClock, "mutation_batch_clock"));

    const VersionVector sharedContext = withoutOrigin(first.context(), first.origin());
    CanonicalList partDigests;
    QSet<QString> units;
    qint64 totalBytes = 0;
    qint64 totalChanges = 0;
    for (qsizetype i = 0; i < members.size(); ++i) {
        const ProtocolOperation& member = members[i];
        const auto own = object(member.value().value(u"mutation_batch"_s));
        CORVEL_PROTOCOL_TRY(own);

        const auto ownClock = editClockDigest(own->value(u"edit_clock"_s));
        CORVEL_PROTOCOL_TRY(ownClock);
        const bool chained =
            !member.isCommand() && !member.value().contains(u"initial_batch"_s) &&
            member.origin() == first.origin() && member.generation() == first.generation() &&
            member.environment() == first.environment() && member.channel() == first.channel() &&
            member.membership() == first.membership() && member.sequence() == *start + i &&
            (i == 0 || member.value().value(u"prev"_s) == CanonicalValue(members[i - 1].id())) &&
            own->value(u"digest"_s) == batch->value(u"digest"_s) &&
            own->value(u"start"_s) == batch->value(u"start"_s) &&
            own->value(u"count"_s) == batch->value(u"count"_s) &&
            own->value(u"index"_s) == CanonicalValue(QString::number(i + 1)) &&
            *ownClock == *batchClock;
        CORVEL_PROTOCOL_TRY(requireProtocol(chained, "mutation_batch_chain"));

        CORVEL_PROTOCOL_TRY(
            requireProtocol(withoutOrigin(member.context(), member.origin()) == sharedContext,
                            "mutation_batch_context"));

        if (i > 0) {
            const auto order = compareClock(*member.value().find(u"clock"_s)->toObject(),
                                            *members[i - 1].value().find(u"clock"_s)->toObject());
            CORVEL_PROTOCOL_TRY(order);
            CORVEL_PROTOCOL_TRY(requireProtocol(*order > 0, "mutation_batch_clock"));
        }

        const CanonicalList& changes = member.changes();
        const auto bytes = canonicalBytes(changes);
        CORVEL_PROTOCOL_TRY(bytes);
        CORVEL_PROTOCOL_TRY(
            requireProtocol(bytes->size() <= kMaxPartBytes, "mutation_part_capacity"));
        totalBytes += bytes->size();
        totalChanges += changes.size();
        CORVEL_PROTOCOL_TRY(
            requireProtocol(totalBytes <= kMaxBatchBytes && totalChanges <= kMaxChanges,
                            "mutation_batch_capacity"));

        const auto& memberUnits = member.changesByUnit();
        for (auto it = memberUnits.constBegin(); it != memberUnits.constEnd(); ++it) {
            CORVEL_PROTOCOL_TRY(
                requireProtocol(!units.contains(it.key()), "mutation_duplicate_unit"));
            units.insert(it.key());
        }

        const auto partDigest = contentDigest(u"atomic_mutation_part", changes);
        CORVEL_PROTOCOL_TRY(partDigest);
        partDigests.append(*partDigest);
    }

    const auto digest = contentDigest(u"atomic_mutation", partDigests);
    CORVEL_PROTOCOL_TRY(digest);
    CORVEL_PROTOCOL_TRY(requireProtocol(CanonicalValue(*digest) == batch->value(u"digest"_s),
                                        "mutation_batch_digest"));
    return members;
}

}  // namespace corvel::sync
