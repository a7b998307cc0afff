#include "corvel_base/crypto/sha256.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_workflows/replica/canonical_replica_snapshot_v1.h"
#include "corvel_workflows/replica/replica_family_registry_v1.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

namespace {

using namespace corvel;

// One family of `count` expense-like record changes, made once per process.
std::shared_ptr<const workflows::ReplicaFamilyRegistryV1> replicaDigestRegistry(qsizetype count) {
    sync::CanonicalList changes;
    changes.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const QString id = QStringLiteral("01890a5d-ac96-774b-bcce-%1").arg(i, 12, 10, QChar(u'0'));
        changes.append(sync::CanonicalMap{
            {QStringLiteral("action"), QStringLiteral("set")},
            {QStringLiteral("blobs"), sync::CanonicalList{}},
            {QStringLiteral("entity"), QStringLiteral("expenses")},
            {QStringLiteral("key"), sync::CanonicalMap{{QStringLiteral("id"), id}}},
            {QStringLiteral("unit"), QStringLiteral("record")},
            {QStringLiteral("value"),
             sync::CanonicalMap{
                 {QStringLiteral("codec_version"), QStringLiteral("1")},
                 {QStringLiteral("id"), id},
                 {QStringLiteral("amount_minor"), QString::number(1000 + i)},
                 {QStringLiteral("description"), QStringLiteral("Cleaning, harbour flat")},
                 {QStringLiteral("occurred_on"), QStringLiteral("2025-04-01")}}}});
    }
    workflows::ReplicaFamilyV1 family;
    family.name = QStringLiteral("expenses");
    family.currentChanges = [changes](const workflows::ReplicaFamilyValueV1&)
        -> workflows::ReplicaResultV1<sync::CanonicalList> { return changes; };
    return std::make_shared<const workflows::ReplicaFamilyRegistryV1>(
        QList<workflows::ReplicaFamilyV1>{family});
}

workflows::CanonicalReplicaSnapshotV1 replicaDigestSnapshot(
    const std::shared_ptr<const workflows::ReplicaFamilyRegistryV1>& registry) {
    static const auto portfolio =
        domain::DomainId::parse(u"01890a5d-ac96-774b-bcce-b302099a80c0").value();
    return workflows::CanonicalReplicaSnapshotV1(
        portfolio, registry,
        {{QStringLiteral("expenses"), workflows::ReplicaFamilyValueV1::of(0)}});
}

// The current digest streamed over the bytes of 100,000 changes already derived, beside one
// SHA-256 over the same document assembled whole: the streaming adds only the per-change calls.
void BM_ReplicaCurrentDigestStream(benchmark::State& state) {
    const auto registry = replicaDigestRegistry(state.range(0));
    const auto bytes = replicaDigestSnapshot(registry).currentBytes().value();
    qint64 total = 0;
    for (const auto& change : bytes) {
        total += change.size() + 1;
    }
    for (auto _ : state) {
        const auto replica = replicaDigestSnapshot(registry);
        replica.markValidated(bytes);
        benchmark::DoNotOptimize(replica.currentDigest().value());
    }
    state.SetBytesProcessed(state.iterations() * total);
}
BENCHMARK(BM_ReplicaCurrentDigestStream)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_ReplicaRawSha256SameBytes(benchmark::State& state) {
    const auto registry = replicaDigestRegistry(state.range(0));
    const auto bytes = replicaDigestSnapshot(registry).currentBytes().value();
    QByteArray document("brimwell-sync/1/canonical_replica_current\n{\"changes\":[");
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (i > 0) {
            document.append(',');
        }
        document.append(bytes.at(i));
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(base::Sha256::hexDigest(document));
    }
    state.SetBytesProcessed(state.iterations() * document.size());
}
BENCHMARK(BM_ReplicaRawSha256SameBytes)->Arg(100'000)->Unit(benchmark::kMillisecond);

// Everything a fresh replica derives for its digest: unit keys, sorting, freezing and the bytes.
void BM_ReplicaCurrentDigestFromValues(benchmark::State& state) {
    const auto registry = replicaDigestRegistry(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(replicaDigestSnapshot(registry).currentDigest().value());
    }
}
BENCHMARK(BM_ReplicaCurrentDigestFromValues)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
