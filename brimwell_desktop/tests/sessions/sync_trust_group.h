#pragma once

// A trust group of real Ed25519 keys whose desktop reads its trust state from a
// real trust repository over a vault in memory: the owner, this desktop, a peer
// and a member revoked in the second membership record.

#include "brimwell_desktop/tests/trust/trust_test_support.h"
#include "brimwell_desktop/trust/device_crypto.h"
#include "brimwell_desktop/trust/membership_verifier.h"
#include "brimwell_desktop/trust/repository_sync_proof_signer.h"
#include "brimwell_desktop/trust/trust_repository.h"
#include "corvel_data/sync_store/trust_sync_authority.h"
#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/tests/ops/operation_fixture.h"

#include <functional>
#include <memory>
#include <optional>

namespace brimwell::desktop::sessions::testing {

using trust::testing::CanonicalList;
using trust::testing::CanonicalMap;
using trust::testing::CanonicalValue;
using trust::testing::TestKey;

// A vault store whose bytes are replaced by another writer just after a given
// read, as a second process writing between two reads would.
class ShiftingTrustStore final : public trust::testing::MemoryTrustStore {
public:
    trust::TrustResult<std::optional<corvel::domain::SecretBytes>> read() override {
        auto result = MemoryTrustStore::read();
        if (shiftAfterRead && reads == *shiftAfterRead) {
            bytes = shifted;
            shiftAfterRead.reset();
        }
        return result;
    }

    std::optional<int> shiftAfterRead;
    QByteArray shifted;
};

struct SyncTrustGroup {
    TestKey owner = trust::testing::testKey('o');
    TestKey desktop = trust::testing::testKey('d');
    TestKey peer = trust::testing::testKey('p');
    TestKey leaver = trust::testing::testKey('q');
    QString environment = trust::testing::hexOf('e');
    QString ownerOrigin = trust::testing::hexOf('1');
    QString desktopOrigin = trust::testing::hexOf('2');
    QString peerOrigin = trust::testing::hexOf('a');
    QString leaverOrigin = trust::testing::hexOf('b');
    std::shared_ptr<ShiftingTrustStore> store = std::make_shared<ShiftingTrustStore>();
    std::shared_ptr<trust::TrustRepository> repository =
        std::make_shared<trust::TrustRepository>(store);
    std::shared_ptr<corvel::data::SyncProofSigner> signer =
        std::make_shared<trust::RepositorySyncProofSigner>(repository);

    // Epoch 1: everyone active. Epoch 2: the leaver revoked after its sequence 2.
    // Epoch 3: the desktop revoked as well.
    QList<CanonicalMap> members(int epoch) const {
        using trust::testing::testMember;
        return {testMember(owner, ownerOrigin, "owner"),
                epoch >= 3 ? testMember(desktop, desktopOrigin, "replica", "revoked", "0")
                           : testMember(desktop, desktopOrigin, "replica"),
                testMember(peer, peerOrigin, "replica"),
                epoch >= 2 ? testMember(leaver, leaverOrigin, "replica", "revoked", "2")
                           : testMember(leaver, leaverOrigin, "replica")};
    }
    QList<QByteArray> chain(int epochs) const {
        QList<QList<CanonicalMap>> lists;
        for (int epoch = 1; epoch <= epochs; ++epoch) {
            lists.append(members(epoch));
        }
        return trust::testing::testChain(owner, environment, lists);
    }
    QString digest(int epoch) const {
        return trust::testing::membershipDigest(chain(epoch).back());
    }
    QByteArray vault(int epochs) const {
        return trust::testing::canonical(trust::testing::vaultDocument(
            desktop, desktopOrigin, environment, &owner, chain(epochs)));
    }
    // The desktop enrolled with the chain of so many records.
    void enroll(int epochs) { store->bytes = vault(epochs); }
    // Another writer stores the longer chain right after the given read.
    void shiftAfterRead(int read, int epochs) {
        store->shiftAfterRead = store->reads + read;
        store->shifted = vault(epochs);
    }

    static QString signature(const TestKey& key, const char* purpose, const CanonicalMap& value) {
        return trust::DeviceCrypto().sign(key.seed, QString::fromLatin1(purpose), value).value();
    }
    // An operation of the member's origin under the membership of the epoch.
    corvel::sync::testing::OperationRecipe recipe(const QString& origin, int epoch,
                                                  std::uint64_t seq = 1) const {
        corvel::sync::testing::OperationRecipe recipe;
        recipe.origin = origin;
        recipe.seq = seq;
        recipe.environment = environment;
        recipe.membership = digest(epoch);
        recipe.changes = {corvel::sync::testing::change("note", "n1")};
        if (seq > 1) {
            recipe.prev = trust::testing::hexOf('7');
            recipe.context = corvel::sync::testing::points({{origin, seq - 1}});
        }
        return recipe;
    }
    static CanonicalMap signedOperation(const TestKey& key, const CanonicalMap& body) {
        return CanonicalMap{{"operation", body}, {"signature", signature(key, "operation", body)}};
    }
    // A clock calibration {"anchor", "signature"} signed by `issuer`.
    CanonicalMap calibration(const TestKey& issuer, const QString& issuerDevice,
                             const QString& origin, const QString& quality, int epoch,
                             const CanonicalValue& previous = {}) const {
        const CanonicalMap anchor{{"environment", environment},
                                  {"channel", "production"},
                                  {"membership", digest(epoch)},
                                  {"origin", origin},
                                  {"issuer", issuerDevice},
                                  {"base_ms", "1000"},
                                  {"previous", previous},
                                  {"quality", quality},
                                  {"nonce", trust::encodeKey(QByteArray(32, 'n'))}};
        return CanonicalMap{{"anchor", anchor},
                            {"signature", signature(issuer, "clock_anchor", anchor)}};
    }
};

}  // namespace brimwell::desktop::sessions::testing
