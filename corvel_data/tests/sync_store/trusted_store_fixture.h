#pragma once

#include "corvel_data/sync_store/sync_store.h"
#include "corvel_data/tests/sync_store/sync_store_fixture.h"
#include "corvel_data/tests/sync_store/sync_test_trust.h"
#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace corvel::data::testing {

// The id of an operation, or of the operation of a signed one.
inline QString idOf(const sync::CanonicalMap& operationOrSigned) {
    const sync::CanonicalValue* inner = operationOrSigned.find(QStringLiteral("operation"));
    return sync::contentDigest(u"operation",
                               inner != nullptr ? *inner : sync::CanonicalValue(operationOrSigned))
        .value();
}

// A store attached to a real workspace database as member 0 of a test trust group, with the
// group's verifying authority, member 0's origin clock and blob files in a temporary folder.
class TrustedStoreTest : public AttachedStoreTest {
protected:
    std::unique_ptr<SyncStore> attachStore(PortfolioDatabase& on) override {
        return attachTrusted(on);
    }

    void TearDown() override {
        store.reset();
        database.reset();
    }

    SyncIdentity trustedIdentity() const {
        const TrustMember desktop = trust->member(0);
        return SyncIdentity::create(desktop.key.device(), trust->environment(), desktop.origin)
            .value();
    }

    std::unique_ptr<SyncStore> attachTrusted(PortfolioDatabase& on) {
        return SyncStore::attach({}, trust, files, clock, on, trustedIdentity());
    }

    sqlite::Connection& connection() { return database->connection(); }

    // Keeps a clock proof as the store keeps them; returns its anchor id.
    QString keepProof(const sync::CanonicalMap& proof) {
        const QString id = anchorOf(proof);
        runStatement(connection(), "INSERT OR REPLACE INTO bw_sync_clock_proofs VALUES (?,?)",
                     {id, sync::canonicalBytes(proof).value()});
        return id;
    }

    // The operation of a member at `seq` under the proof (clock base + seq), chained on `prev`.
    sync::CanonicalMap operationBody(int member, std::uint64_t seq, const sync::CanonicalMap& proof,
                                     const QString& prev = {}, const QString& label = {}) const {
        auto recipe = trust->recipe(member);
        recipe.seq = seq;
        if (seq > 1) {
            recipe.prev = prev.isEmpty() ? sync::testing::hex('1') : prev;
            recipe.context = sync::testing::points({{recipe.origin, seq - 1}});
        }
        recipe.clock = clockUnder(proof, baseOf(proof) + seq);
        recipe.changes = {sync::testing::change(QStringLiteral("guest"),
                                                label.isEmpty() ? QString::number(seq) : label)};
        return recipe.body();
    }

    // Operations 1..count of a member under the proof, each naming its predecessor.
    QList<sync::CanonicalMap> signedChain(int member, int count, const sync::CanonicalMap& proof) {
        QList<sync::CanonicalMap> chain;
        QString prev;
        for (int seq = 1; seq <= count; ++seq) {
            const sync::CanonicalMap body = operationBody(member, seq, proof, prev);
            prev = idOf(body);
            chain.append(trust->sign(member, body));
        }
        return chain;
    }

    static std::uint64_t baseOf(const sync::CanonicalMap& proof) {
        const sync::CanonicalMap& anchor = *proof.find(QStringLiteral("anchor"))->toObject();
        return sync::unsignedDecimal(*anchor.find(QStringLiteral("base_ms"))).value();
    }

    QStringList journalRows(QByteArrayView sql) {
        QStringList lines;
        for (const SqlRow& row : selectRows(connection(), sql)) {
            QStringList cells;
            for (const QVariant& value : row.values) {
                cells << (value.isNull() ? QStringLiteral("NULL") : value.toString());
            }
            lines << cells.join(u'|');
        }
        return lines;
    }

    std::shared_ptr<TestTrustAuthority> trust = std::make_shared<TestTrustAuthority>();
    std::shared_ptr<TestOriginClock> clock = std::make_shared<TestOriginClock>(trust, 0);
    QTemporaryDir blobDirectory;
    std::shared_ptr<TestBlobFiles> files = std::make_shared<TestBlobFiles>(blobDirectory.path());
};

}  // namespace corvel::data::testing
