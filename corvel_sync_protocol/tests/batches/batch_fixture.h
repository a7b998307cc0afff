#pragma once

#include "corvel_sync_protocol/tests/ops/operation_fixture.h"

#include <QList>

namespace corvel::sync::testing {

// A change whose canonical bytes are exactly `bytes` long.
inline CanonicalMap changeOfBytes(const QString& id, qsizetype bytes) {
    const auto sized = [&id](qsizetype fill) {
        return changeWithValue("documents", id, "record", "set",
                               CanonicalMap{{"text", QString(fill, u'x')}});
    };
    const qsizetype base = canonicalBytes(sized(0)).value().size();
    return sized(bytes - base);
}

inline QString partsDigest(const QList<CanonicalList>& parts, const char* partPurpose,
                           const char* batchPurpose) {
    CanonicalList digests;
    for (const CanonicalList& part : parts) {
        digests.append(contentDigest(QString::fromLatin1(partPurpose), part).value());
    }
    return contentDigest(QString::fromLatin1(batchPurpose), digests).value();
}

// The members of one atomic batch of origin A, one per part, starting at `start`,
// all having seen origin B up to 2.
struct AtomicBatchRecipe {
    QList<CanonicalList> parts;
    std::uint64_t start = 7;
    std::optional<QString> digest;          // default: the digest of the parts
    QList<std::uint64_t> clockMillis;       // default: 100, 101, ...
    std::optional<CanonicalMap> editClock;  // default: the first member's clock

    QList<ProtocolOperation> build() const {
        QList<CanonicalList> sortedParts;
        for (const CanonicalList& part : parts) {
            sortedParts.append(sortedChanges(part).value());
        }
        const QString batchDigest =
            digest.value_or(partsDigest(sortedParts, "atomic_mutation_part", "atomic_mutation"));
        QList<ProtocolOperation> members;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const std::uint64_t seq = start + static_cast<std::uint64_t>(i);
            OperationRecipe recipe;
            recipe.seq = seq;
            recipe.prev = i > 0 ? CanonicalValue(members.back().id())
                              : (seq == 1 ? CanonicalValue() : CanonicalValue(hex('1')));
            recipe.context =
                seq > 1 ? points({{kOriginA, seq - 1}, {kOriginB, 2}}) : points({{kOriginB, 2}});
            recipe.clock = clock(i < clockMillis.size() ? clockMillis[i]
                                                      : 100 + static_cast<std::uint64_t>(i));
            recipe.changes = parts[i];
            recipe.mutationBatch = CanonicalMap{
                {"digest", batchDigest},
                {"index", QString::number(i + 1)},
                {"count", QString::number(parts.size())},
                {"start", QString::number(start)},
                {"edit_clock",
                 editClock.value_or(clock(clockMillis.isEmpty() ? 100 : clockMillis[0]))},
            };
            members.append(recipe.build());
        }
        return members;
    }
};

}  // namespace corvel::sync::testing

namespace corvel::sync::testing {

// The operations 1..n of an initial journal batch of one origin, one per part.
struct InitialBatchRecipe {
    QList<CanonicalList> parts;
    QString origin = kOriginA;
    std::optional<QString> digest;  // default: the digest of the parts
    std::optional<std::uint64_t> count;

    QList<ProtocolOperation> build() const {
        QList<CanonicalList> sortedParts;
        for (const CanonicalList& part : parts) {
            sortedParts.append(sortedChanges(part).value());
        }
        const QString batchDigest = digest.value_or(
            partsDigest(sortedParts, "initial_journal_part", "initial_journal_batch"));
        const QString total = QString::number(count.value_or(parts.size()));
        QList<ProtocolOperation> operations;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const auto seq = static_cast<std::uint64_t>(i + 1);
            OperationRecipe recipe;
            recipe.origin = origin;
            recipe.seq = seq;
            recipe.prev = i == 0 ? CanonicalValue() : CanonicalValue(operations.back().id());
            recipe.context = seq > 1 ? points({{origin, seq - 1}}) : CanonicalList{};
            recipe.clock = clock(10 + seq);
            recipe.changes = parts[i];
            recipe.initialBatch = CanonicalMap{
                {"digest", batchDigest}, {"index", QString::number(seq)}, {"count", total}};
            operations.append(recipe.build());
        }
        return operations;
    }
};

}  // namespace corvel::sync::testing
