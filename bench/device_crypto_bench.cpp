#include "brimwell_desktop/trust/device_crypto.h"
#include "corvel_sync_protocol/canonical/content_digest.h"

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <QByteArray>
#include <QString>

namespace {

using brimwell::desktop::trust::DeviceCrypto;
using corvel::sync::CanonicalMap;

// A small operation-sized message signed by a fixed key, in each of the forms
// the three benchmarks start from.
struct DeviceCryptoBenchInput {
    DeviceCrypto crypto;
    QByteArray seed = QByteArray(32, 'b');
    QString key = crypto.publicKey(seed).value();
    CanonicalMap message{
        {"environment", QString(64, u'e')},
        {"origin", QString(64, u'a')},
        {"seq", "42"},
        {"changes", corvel::sync::CanonicalList{CanonicalMap{{"entity", "note"}}}}};
    QString signature = crypto.sign(seed, u"operation", message).value();
    QByteArray keyBytes = brimwell::desktop::trust::decodeKey(key).value();
    QByteArray signatureBytes = brimwell::desktop::trust::decodeKey(signature).value();
    QByteArray signingInput = corvel::sync::signingBytes(u"operation", message).value();
};

// What a peer's signature costs the desktop: key and signature texts checked,
// both points checked, the signing input encoded, then Ed25519.
void BM_DeviceCryptoVerify(benchmark::State& state) {
    const DeviceCryptoBenchInput input;
    for (auto _ : state) {
        const bool valid =
            input.crypto.verify(input.key, u"operation", input.message, input.signature);
        benchmark::DoNotOptimize(valid);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_DeviceCryptoVerify);

// The point checks and Ed25519 over bytes already decoded and encoded.
void BM_DeviceCryptoVerifyMessage(benchmark::State& state) {
    const DeviceCryptoBenchInput input;
    for (auto _ : state) {
        const bool valid =
            input.crypto.verifyMessage(input.keyBytes, input.signingInput, input.signatureBytes);
        benchmark::DoNotOptimize(valid);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_DeviceCryptoVerifyMessage);

// libsodium's own rate over the same bytes: the floor of the two above.
void BM_SodiumVerifyRaw(benchmark::State& state) {
    const DeviceCryptoBenchInput input;
    for (auto _ : state) {
        const int result = crypto_sign_verify_detached(
            reinterpret_cast<const unsigned char*>(input.signatureBytes.constData()),
            reinterpret_cast<const unsigned char*>(input.signingInput.constData()),
            static_cast<unsigned long long>(input.signingInput.size()),
            reinterpret_cast<const unsigned char*>(input.keyBytes.constData()));
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_SodiumVerifyRaw);

}  // namespace
