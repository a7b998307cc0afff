#include "brimwell_desktop/sessions/peer_directory.h"

#include "brimwell_desktop/tests/sessions/memory_group_storage.h"
#include "brimwell_desktop/tests/sessions/session_peers.h"
#include "brimwell_desktop/trust/canonical_map_reads.h"
#include "brimwell_desktop/trust/device_crypto.h"
#include "corvel_sync_protocol/canonical/content_digest.h"

#include <gtest/gtest.h>

#include <memory>

namespace brimwell::desktop::sessions {
namespace {

using pairing::PairingEndpoint;
using testing::CanonicalList;
using testing::CanonicalMap;
using testing::CanonicalValue;
using testing::MemoryGroupStorage;

PairingEndpoint endpoint(const char* host, int port = 42817) {
    return PairingEndpoint::create(QString::fromLatin1(host), port).value();
}

QList<PairingEndpoint> hosts(int count) {
    QList<PairingEndpoint> list;
    for (int i = 1; i <= count; ++i) {
        list.append(endpoint(QStringLiteral("10.0.0.%1").arg(i).toLatin1().constData()));
    }
    return list;
}

template <typename T>
QString codeOf(const trust::CheckedTrustResult<T>& result) {
    return result ? QStringLiteral("ok") : trust::failureCode(result.error());
}

// The desktop's and the scripted peer's directories over their own storage.
struct DirectoryPeers {
    testing::SessionPeers peers;
    std::shared_ptr<MemoryGroupStorage> storage = std::make_shared<MemoryGroupStorage>();
    std::shared_ptr<MemoryGroupStorage> peerStorage = std::make_shared<MemoryGroupStorage>();
    QString vault;
    PeerDirectory desktop{peers.desktopRepository(), factory(storage, &vault)};
    PeerDirectory peer{peers.peerRepository, factory(peerStorage, nullptr)};

    explicit DirectoryPeers(int desktopEpochs = 1, int peerEpochs = 1)
        : peers(desktopEpochs, peerEpochs) {}

    static PeerDirectory::StorageFactory factory(std::shared_ptr<MemoryGroupStorage> storage,
                                                 QString* vaultSeen) {
        return [storage, vaultSeen](const QString& vault, const QString&)
                   -> trust::TrustResult<std::shared_ptr<corvel::workflows::GroupStorage>> {
            if (vaultSeen) {
                *vaultSeen = vault;
            }
            return storage;
        };
    }
    CanonicalMap record() const {
        return *corvel::sync::decodeCanonical(*storage->bytes)->toObject();
    }
    CanonicalMap peerRecord() const {
        return *corvel::sync::decodeCanonical(*peerStorage->bytes)->toObject();
    }
    const QString& peerId() const { return peers.group.peer.device; }
    const QString& desktopId() const { return peers.group.desktop.device; }
};

CanonicalMap hintsOf(const CanonicalMap& record) {
    return *record.find(QStringLiteral("hints"))->toObject();
}

CanonicalMap payloadOf(const CanonicalMap& hints, const QString& issuer) {
    return *hints.find(issuer)->toObject()->find(QStringLiteral("payload"))->toObject();
}

// A route of the member signed with its own key, whatever it claims.
CanonicalMap signedRoute(const trust::testing::TestKey& key, const CanonicalMap& payload) {
    return CanonicalMap{
        {"payload", payload},
        {"signature", testing::SyncTrustGroup::signature(key, "peer_route", payload)}};
}

CanonicalMap routePayload(const DirectoryPeers& d, const trust::testing::TestKey& issuer,
                          const char* sequence, const QList<PairingEndpoint>& endpoints,
                          std::optional<QString> membership = std::nullopt) {
    CanonicalList wire;
    for (const PairingEndpoint& e : endpoints) {
        wire.append(e.toWire());
    }
    return CanonicalMap{{"environment", d.peers.group.environment},
                        {"channel", "production"},
                        {"issuer", issuer.device},
                        {"membership", membership.value_or(d.peers.group.digest(1))},
                        {"sequence", sequence},
                        {"endpoints", wire}};
}

// The decoded signed membership objects of the group's chain.
CanonicalList decodedChain(const DirectoryPeers& d, int epochs) {
    CanonicalList chain;
    for (const QByteArray& element : d.peers.group.chain(epochs)) {
        chain.append(corvel::sync::decodeCanonical(element).value());
    }
    return chain;
}

CanonicalMap body(const DirectoryPeers& d, int epochs, CanonicalList hints) {
    return CanonicalMap{{"chain", decodedChain(d, epochs)}, {"hints", std::move(hints)}};
}

TEST(PeerDirectoryTest, FirstUseCreatesTheRecordInTheMeshVaultOfThisDevice) {
    DirectoryPeers d;
    EXPECT_EQ(d.desktop.routes(d.peerId()).value(), QList<PairingEndpoint>{});
    EXPECT_EQ(d.record(), (CanonicalMap{{"acknowledged", CanonicalMap{}},
                                        {"counter", "0"},
                                        {"device", d.desktopId()},
                                        {"environment", d.peers.group.environment},
                                        {"hints", CanonicalMap{}},
                                        {"manual", CanonicalMap{}},
                                        {"stopped", CanonicalList{}}}));
    const QString digest =
        corvel::sync::contentDigest(
            u"peer_directory",
            CanonicalMap{{"device", d.desktopId()}, {"environment", d.peers.group.environment}})
            .value();
    EXPECT_EQ(d.vault, QStringLiteral("mesh-") + digest);

    // A record of another device is not this directory's.
    CanonicalMap foreign = d.record();
    foreign.insert(QStringLiteral("device"), d.peerId());
    d.storage->bytes = trust::testing::canonical(foreign);
    EXPECT_EQ(codeOf(d.desktop.routes(d.peerId())), "directory_scope");
}

TEST(PeerDirectoryTest, PublishingKeepsTheSequenceOfAnUnchangedRouteAndSignsTheFirstEight) {
    DirectoryPeers d;
    ASSERT_TRUE(d.desktop.publish(hosts(2)).has_value());
    const CanonicalMap first = payloadOf(hintsOf(d.record()), d.desktopId());
    EXPECT_EQ(first.value(QStringLiteral("sequence")), CanonicalValue("1"));
    const int writes = d.storage->writes;
    ASSERT_TRUE(d.desktop.publish(hosts(2)).has_value());
    EXPECT_EQ(d.record().value(QStringLiteral("counter")), CanonicalValue("1"));
    EXPECT_EQ(payloadOf(hintsOf(d.record()), d.desktopId()), first);
    EXPECT_EQ(d.storage->writes, writes + 1);

    ASSERT_TRUE(d.desktop.publish(hosts(9)).has_value());
    const CanonicalMap changed = payloadOf(hintsOf(d.record()), d.desktopId());
    EXPECT_EQ(d.record().value(QStringLiteral("counter")), CanonicalValue("2"));
    EXPECT_EQ(changed.value(QStringLiteral("sequence")), CanonicalValue("2"));
    EXPECT_EQ(trust::canonicalList(changed, "endpoints").size(), 8);
    EXPECT_EQ(changed.value(QStringLiteral("membership")), CanonicalValue(d.peers.group.digest(1)));

    // The counter is unbounded decimal text.
    CanonicalMap record = d.record();
    record.insert(QStringLiteral("counter"), "99999999999999999999");
    d.storage->bytes = trust::testing::canonical(record);
    ASSERT_TRUE(d.desktop.publish(hosts(3)).has_value());
    EXPECT_EQ(d.record().value(QStringLiteral("counter")), CanonicalValue("100000000000000000000"));
}

TEST(PeerDirectoryTest, RoutesSpreadBetweenDirectoriesAndListManualThenSignedOnce) {
    DirectoryPeers d;
    ASSERT_TRUE(d.peer.publish({endpoint("desk-2.lan"), endpoint("10.0.0.7")}).has_value());
    const CanonicalMap sent = d.peer.snapshot().value();
    int notified = 0;
    d.desktop.addListener([&notified] { ++notified; });
    ASSERT_TRUE(d.desktop.receive(d.peerId(), sent).has_value());
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(d.desktop.routes(d.peerId()).value(),
              (QList<PairingEndpoint>{endpoint("desk-2.lan"), endpoint("10.0.0.7")}));

    // A manual route equal to a published endpoint is dialled once, first.
    ASSERT_TRUE(d.desktop.setManual(d.peerId(), endpoint("10.0.0.7")).has_value());
    EXPECT_EQ(d.desktop.routes(d.peerId()).value(),
              (QList<PairingEndpoint>{endpoint("10.0.0.7"), endpoint("desk-2.lan")}));

    // A stopped device gets nothing even with a manual route; a new manual route lifts the stop.
    ASSERT_TRUE(d.desktop.stop(d.peerId()).has_value());
    ASSERT_TRUE(d.desktop.stop(d.peerId()).has_value());
    EXPECT_EQ(d.record().value(QStringLiteral("stopped")),
              CanonicalValue(CanonicalList{d.peerId()}));
    EXPECT_EQ(d.desktop.routes(d.peerId()).value(), QList<PairingEndpoint>{});
    ASSERT_TRUE(d.desktop.setManual(d.peerId(), endpoint("10.0.0.8")).has_value());
    EXPECT_EQ(d.desktop.routes(d.peerId()).value().first(), endpoint("10.0.0.8"));

    EXPECT_EQ(codeOf(d.desktop.setManual(d.desktopId(), endpoint("10.0.0.8"))), "peer_not_trusted");
    // The desktop's own route is never a route to dial.
    EXPECT_EQ(d.desktop.routes(d.desktopId()).value(), QList<PairingEndpoint>{});

    // The peer's snapshot of the desktop's directory carries both devices' routes in issuer order.
    ASSERT_TRUE(d.desktop.publish({endpoint("desk-1.lan")}).has_value());
    const CanonicalList hints = trust::canonicalList(d.desktop.snapshot().value(), "hints");
    ASSERT_EQ(hints.size(), 2);
    QStringList issuers;
    for (const CanonicalValue& hint : hints) {
        issuers.append(trust::canonicalText(
            *hint.toObject()->find(QStringLiteral("payload"))->toObject(), "issuer"));
    }
    QStringList sorted = issuers;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(issuers, sorted);

    ASSERT_TRUE(d.desktop.acknowledge(d.peerId()).has_value());
    d.desktop.unavailable(d.desktopId());
    EXPECT_EQ(d.desktop.delivery(),
              (QMap<QString, QString>{{d.peerId(), "Device list exchanged"},
                                      {d.desktopId(), "Waiting for device \u00b7 will retry"}}));
    EXPECT_EQ(trust::canonicalObject(d.record(), "acknowledged"),
              (CanonicalMap{{d.peerId(), d.peers.group.digest(1)}}));
}

TEST(PeerDirectoryTest, ReceivedRoutesKeepTheHighestSequenceAndRefuseEquivocation) {
    DirectoryPeers d;
    const auto& peerKey = d.peers.group.peer;
    const CanonicalMap second = signedRoute(peerKey, routePayload(d, peerKey, "2", hosts(2)));
    ASSERT_TRUE(d.desktop.receive(d.peerId(), body(d, 1, {second})).has_value());

    struct Case {
        const char* name;
        CanonicalMap hint;
        const char* code;
    };
    const Case cases[] = {
        {"older sequence is skipped", signedRoute(peerKey, routePayload(d, peerKey, "1", hosts(1))),
         "ok"},
        {"same route again is skipped", second, "ok"},
        {"same sequence, other endpoints",
         signedRoute(peerKey, routePayload(d, peerKey, "2", hosts(3))), "directory_equivocation"},
        {"unknown membership",
         signedRoute(peerKey, routePayload(d, peerKey, "3", hosts(1), trust::testing::hexOf('9'))),
         "directory_signature"},
        {"signed by another key",
         signedRoute(d.peers.group.owner, routePayload(d, peerKey, "3", hosts(1))),
         "directory_signature"},
        {"nine endpoints", signedRoute(peerKey, routePayload(d, peerKey, "3", hosts(9))),
         "directory_capacity"},
        {"sequence zero", signedRoute(peerKey, routePayload(d, peerKey, "0", hosts(1))),
         "unsigned_range"},
    };
    for (const Case& c : cases) {
        const QByteArray before = *d.storage->bytes;
        // A good newer route beside the bad one is not stored either.
        const CanonicalMap newer =
            signedRoute(d.peers.group.owner, routePayload(d, d.peers.group.owner, "5", hosts(1)));
        EXPECT_EQ(codeOf(d.desktop.receive(d.peerId(), body(d, 1, {newer, c.hint}))),
                  QString::fromLatin1(c.code))
            << c.name;
        if (QLatin1StringView(c.code) != QLatin1StringView("ok")) {
            EXPECT_EQ(*d.storage->bytes, before) << c.name;
        }
    }
    EXPECT_EQ(payloadOf(hintsOf(d.record()), d.peerId()).value(QStringLiteral("sequence")),
              CanonicalValue("2"));

    // A higher sequence replaces the stored route.
    const CanonicalMap third = signedRoute(peerKey, routePayload(d, peerKey, "10", hosts(1)));
    ASSERT_TRUE(d.desktop.receive(d.peerId(), body(d, 1, {third})).has_value());
    EXPECT_EQ(trust::testing::canonical(hintsOf(d.record()).value(d.peerId())),
              trust::testing::canonical(third));
}

TEST(PeerDirectoryTest, ChainsAndCapacityOfAReceivedBody) {
    // The desktop holds two records (the leaver revoked in the second).
    DirectoryPeers d(2, 2);
    const auto& leaver = d.peers.group.leaver;
    const CanonicalMap leaverRoute = signedRoute(leaver, routePayload(d, leaver, "1", hosts(1)));
    const auto& peerKey = d.peers.group.peer;
    const CanonicalMap peerRoute = signedRoute(peerKey, routePayload(d, peerKey, "1", hosts(1)));

    // A strict prefix is accepted and its routes merged; a leaver's route is ignored.
    ASSERT_TRUE(d.desktop.receive(d.peerId(), body(d, 1, {leaverRoute, peerRoute})).has_value());
    EXPECT_EQ(hintsOf(d.record()).keys(), QList<QString>{d.peerId()});

    CanonicalList many;
    for (int i = 0; i < 257; ++i) {
        many.append(peerRoute);
    }
    CanonicalMap forked = body(d, 1, {});
    CanonicalList forkedChain = trust::canonicalList(forked, "chain");
    forkedChain.first() = decodedChain(d, 2).last();
    forked.insert(QStringLiteral("chain"), forkedChain);
    struct Case {
        const char* name;
        CanonicalValue body;
        QString sender;
        const char* code;
    };
    const Case cases[] = {
        {"257 hints", body(d, 2, many), d.peerId(), "directory_capacity"},
        {"empty chain", CanonicalMap{{"chain", CanonicalList{}}, {"hints", CanonicalList{}}},
         d.peerId(), "membership_capacity"},
        {"forked prefix", forked, d.peerId(), "membership_fork"},
        {"revoked sender", body(d, 2, {}), leaver.device, "peer_not_trusted"},
        {"extra key",
         CanonicalMap{{"chain", CanonicalList{}}, {"hints", CanonicalList{}}, {"more", "x"}},
         d.peerId(), "unknown_or_missing_field"},
        {"not an object", CanonicalValue("x"), d.peerId(), "expected_object"},
    };
    for (const Case& c : cases) {
        const QByteArray before = *d.storage->bytes;
        EXPECT_EQ(codeOf(d.desktop.receive(c.sender, c.body)), QString::fromLatin1(c.code))
            << c.name;
        EXPECT_EQ(*d.storage->bytes, before) << c.name;
    }

    // A longer chain is adopted by the trust repository.
    DirectoryPeers behind(1, 2);
    ASSERT_TRUE(behind.desktop.receive(behind.peerId(), body(behind, 2, {})).has_value());
    EXPECT_EQ(behind.peers.desktopSnapshot().membership->digest(), behind.peers.group.digest(2));
}

TEST(PeerDirectoryTest, LostExchangesAreRetriedUpToEightTimes) {
    DirectoryPeers d;
    ASSERT_TRUE(d.desktop.routes(d.peerId()).has_value());
    const QByteArray before = *d.storage->bytes;
    d.storage->loseExchanges = 8;
    EXPECT_EQ(codeOf(d.desktop.publish(hosts(1))), "directory_busy");
    EXPECT_EQ(*d.storage->bytes, before);

    d.storage->loseExchanges = 7;
    ASSERT_TRUE(d.desktop.publish(hosts(1)).has_value());
    EXPECT_EQ(d.record().value(QStringLiteral("counter")), CanonicalValue("1"));

    // A membership change between the two reads of an attempt starts it again.
    d.peers.group.shiftAfterRead(1, 2);
    ASSERT_TRUE(d.desktop.acknowledge(d.peerId()).has_value());
    EXPECT_EQ(trust::canonicalObject(d.record(), "acknowledged"),
              (CanonicalMap{{d.peerId(), d.peers.group.digest(2)}}));
}

TEST(PeerDirectoryTest, ADesktopOutsideTheGroupHasNoDirectory) {
    DirectoryPeers d(3, 1);
    EXPECT_EQ(codeOf(d.desktop.routes(d.peerId())), "enrollment_required");
    EXPECT_FALSE(d.storage->bytes.has_value());
}

}  // namespace
}  // namespace brimwell::desktop::sessions
