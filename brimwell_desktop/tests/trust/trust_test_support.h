#pragma once

#include "brimwell_desktop/tests/trust/membership_chain_fixture.h"
#include "brimwell_desktop/trust/device_crypto.h"
#include "brimwell_desktop/trust/secure_trust_store.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

namespace brimwell::desktop::trust::testing {

using corvel::sync::CanonicalList;
using corvel::sync::CanonicalMap;
using corvel::sync::CanonicalValue;

// A device key made from a seed of 32 equal bytes.
struct TestKey {
    QByteArray seed;
    QString seedText;
    QString publicKey;
    QString device;
};
TestKey testKey(char fill);

CanonicalMap testMember(const TestKey& key, const QString& origin, const char* role,
                        const char* state = "active", const char* cutoff = "0");
// A membership record of epoch 1 (no previous) or later; members are sorted.
CanonicalMap testRecord(const QString& environment, int epoch, const CanonicalValue& previous,
                        const TestKey& owner, QList<CanonicalMap> members);
// The canonical bytes of {"record", "signature"} signed by `signer`.
QByteArray signedElement(const TestKey& signer, const CanonicalMap& record);
// Element bytes of the records, each signed by the owner, each after the first
// naming the digest of the one before.
QList<QByteArray> testChain(const TestKey& owner, const QString& environment,
                            const QList<QList<CanonicalMap>>& memberLists);
QString membershipDigest(const QByteArray& element);

CanonicalMap identityObject(const TestKey& key, const QString& origin);
CanonicalList chainTexts(const QList<QByteArray>& chain);

// A vault document: not enrolled without an owner, enrolled with one.
CanonicalMap vaultDocument(const TestKey& desktop, const QString& origin,
                           const QString& environment = {}, const TestKey* owner = nullptr,
                           const QList<QByteArray>& chain = {});
QByteArray canonical(const CanonicalValue& value);

// A store in memory that counts its reads and writes; `failNextWith` makes the
// next compare-and-exchange fail with that code.
class MemoryTrustStore : public SecureTrustStore {
public:
    TrustResult<std::optional<corvel::domain::SecretBytes>> read() override;
    TrustResult<bool> compareExchange(std::optional<QByteArrayView> expected,
                                      QByteArrayView replacement) override;

    std::optional<QByteArray> bytes;
    int writes = 0;
    int reads = 0;
    QString failNextWith;
    // Runs inside the next compare-and-exchange, before it compares: another
    // writer getting there first.
    std::function<void()> beforeExchange;
};

// A pairing transcript between the phone and the desktop in the environment.
CanonicalMap pairingTranscript(const TestKey& phone, const QString& desktopDevice,
                               const QString& environment);

}  // namespace brimwell::desktop::trust::testing
