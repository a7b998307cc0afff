// The trust vault's snapshot when the stored bytes did not change: a read of
// the store and one digest of the bytes, beside a plain SHA-256 of the same
// bytes. The vault holds a chain of 32 owner-signed records that admit up to
// 32 members.
#include "brimwell_desktop/tests/trust/trust_test_support.h"
#include "brimwell_desktop/trust/trust_repository.h"
#include "corvel_base/crypto/sha256.h"

#include <benchmark/benchmark.h>

namespace {

using namespace brimwell::desktop::trust;
using namespace brimwell::desktop::trust::testing;

QByteArray trustBenchVault() {
    const TestKey owner = testKey('o');
    const TestKey desktop = testKey('d');
    QList<TestKey> others;
    for (int index = 0; index < 30; ++index) {
        others.append(testKey(static_cast<char>('A' + index)));
    }
    QList<QList<CanonicalMap>> records;
    for (int record = 0; record < 32; ++record) {
        QList<CanonicalMap> members{testMember(owner, hexOf('b'), "owner"),
                                    testMember(desktop, hexOf('a'), "replica")};
        for (int index = 0; index < std::min(record, 30); ++index) {
            members.append(testMember(others[index],
                                      QStringLiteral("%1").arg(index + 1, 64, 16, QLatin1Char('0')),
                                      "replica"));
        }
        records.append(members);
    }
    const QList<QByteArray> chain = testChain(owner, hexOf('e'), records);
    return canonical(vaultDocument(desktop, hexOf('a'), hexOf('e'), &owner, chain));
}

void BM_TrustSnapshotOfUnchangedVault(benchmark::State& state) {
    auto store = std::make_shared<MemoryTrustStore>();
    store->bytes = trustBenchVault();
    TrustRepository repository(store);
    if (!repository.snapshot()) {
        state.SkipWithError("the vault does not validate");
        return;
    }
    for (auto _ : state) {
        auto snapshot = repository.snapshot();
        benchmark::DoNotOptimize(snapshot);
    }
    state.counters["vault_bytes"] = static_cast<double>(store->bytes->size());
    state.counters["full_validations"] = static_cast<double>(repository.fullValidations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * store->bytes->size());
}
BENCHMARK(BM_TrustSnapshotOfUnchangedVault);

void BM_TrustVaultSha256(benchmark::State& state) {
    const QByteArray vault = trustBenchVault();
    for (auto _ : state) {
        auto digest = corvel::base::Sha256::digest(vault);
        benchmark::DoNotOptimize(digest);
    }
    state.counters["vault_bytes"] = static_cast<double>(vault.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * vault.size());
}
BENCHMARK(BM_TrustVaultSha256);

// What the first read of a changed vault costs: every signature of the chain.
void BM_TrustSnapshotAfterChange(benchmark::State& state) {
    auto store = std::make_shared<MemoryTrustStore>();
    const QByteArray vault = trustBenchVault();
    TrustRepository repository(store);
    CanonicalMap document = *corvel::sync::decodeCanonical(vault)->toObject();
    store->bytes = vault;
    if (!repository.snapshot()) {
        state.SkipWithError("the vault does not validate");
        return;
    }
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        document.insert("revision", QStringLiteral("%1").arg(++round, 64, 16, QLatin1Char('0')));
        store->bytes = canonical(document);
        state.ResumeTiming();
        auto snapshot = repository.snapshot();
        benchmark::DoNotOptimize(snapshot);
    }
}
BENCHMARK(BM_TrustSnapshotAfterChange);

}  // namespace
