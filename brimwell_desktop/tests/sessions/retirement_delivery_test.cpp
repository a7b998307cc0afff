#include "brimwell_desktop/sessions/retirement_delivery.h"

#include "brimwell_desktop/sessions/session_frames.h"
#include "brimwell_desktop/sessions/session_handshake.h"
#include "brimwell_desktop/tests/sessions/manual_session_clock.h"
#include "brimwell_desktop/tests/sessions/scripted_phone.h"
#include "brimwell_desktop/trust/device_crypto.h"

#include <gtest/gtest.h>

#include <QSslCertificate>

namespace brimwell::desktop::sessions {
namespace {

using corvel::sync::CanonicalList;
using corvel::sync::CanonicalMap;
using testing::awaitTask;

// How the scripted owner's device answers.
struct OwnerScript {
    QString environment;
    QString server;
    std::optional<QString> pin;
    QString result = QStringLiteral("revoked");
};

CanonicalMap ownerSignedProof(const trust::testing::TestKey& owner, const OwnerScript& script,
                              const CanonicalMap& probe, const QString& pin) {
    const CanonicalMap proof =
        endpointProofValue(script.environment, trust::canonicalText(probe, "client_nonce"),
                           script.pin.value_or(pin), script.server, trust::randomTrustId());
    return CanonicalMap{
        {"proof", proof},
        {"signature", trust::DeviceCrypto().sign(owner.seed, u"session_endpoint", proof).value()}};
}

CanonicalMap ownerReceipt(const trust::testing::TestKey& owner, const OwnerScript& script,
                          const CanonicalMap& delivered) {
    const CanonicalMap request = trust::canonicalObject(delivered, "request");
    const CanonicalMap body = trust::canonicalObject(request, "body");
    const CanonicalMap receiptBody{
        {"device", body.value("device")},
        {"environment", body.value("environment")},
        {"owner", body.value("owner")},
        {"request", corvel::sync::contentDigest(u"desktop_retirement", request).value()},
        {"result", script.result}};
    return CanonicalMap{
        {"body", receiptBody},
        {"signature", trust::DeviceCrypto()
                          .sign(owner.seed, u"desktop_retirement_receipt", receiptBody)
                          .value()}};
}

QCoro::Task<void> answerAsOwner(std::shared_ptr<SessionFrames> frames,
                                trust::testing::TestKey owner, OwnerScript script, QString pin) {
    auto probe = co_await frames->read(std::nullopt, kProbeLimit);
    if (!probe) {
        co_return;
    }
    if (!co_await frames->write(ownerSignedProof(owner, script, *probe, pin))) {
        co_return;
    }
    auto delivered = co_await frames->read(std::nullopt, 4'096);
    if (!delivered) {
        co_return;
    }
    co_await frames->write(ownerReceipt(owner, script, *delivered));
    co_await frames->closed();
}

// A reset desktop whose owner's device listens on loopback under the name
// "owner-b.lan"; "owner-a.lan" resolves to nothing.
struct RetirementFixture {
    testing::SyncTrustGroup group;
    std::shared_ptr<testing::ManualSessionClock> clock =
        std::make_shared<testing::ManualSessionClock>();
    testing::TestTlsListener owner;
    OwnerScript script{group.environment, group.owner.device, std::nullopt};
    std::shared_ptr<int> connections = std::make_shared<int>(0);
    std::shared_ptr<RetirementDelivery> delivery;

    RetirementFixture() {
        group.enroll(1);
        const QString pin =
            certificatePin(QSslCertificate(owner.identity().certificate, QSsl::Pem).toDer());
        QObject::connect(&owner.server(), &QSslServer::pendingConnectionAvailable, [this, pin] {
            while (owner.server().hasPendingConnections()) {
                ++*connections;
                std::unique_ptr<QSslSocket> socket(
                    static_cast<QSslSocket*>(owner.server().nextPendingConnection()));
                socket->setParent(nullptr);
                answerAsOwner(SessionFrames::create(std::move(socket), clock), group.owner, script,
                              pin);
            }
        });
        pairing::EndpointDiscoveryPlatform platform;
        platform.hostName = [] { return QStringLiteral("desk"); };
        platform.interfaceAddresses = []() -> QCoro::Task<trust::TrustResult<QList<QStringList>>> {
            co_return {};
        };
        platform.lookupIPv4 = [](QString host) -> QCoro::Task<trust::TrustResult<QStringList>> {
            if (host == u"owner-b.lan") {
                co_return QStringList{"127.0.0.1"};
            }
            co_return trust::trustFailure("unresolved_route");
        };
        delivery = RetirementDelivery::create(
            group.repository,
            {clock, std::make_shared<pairing::NativeEndpointDiscovery>(std::move(platform))});
    }
    ~RetirementFixture() { delivery->dispose(); }

    void reset() {
        const CanonicalList routes{
            CanonicalMap{{"host", "owner-a.lan"}, {"port", QString::number(owner.port())}},
            CanonicalMap{{"host", "owner-b.lan"}, {"port", QString::number(owner.port())}}};
        ASSERT_TRUE(group.repository
                        ->beginLocalReset(
                            {group.desktop.device, group.environment, group.digest(1), routes})
                        .has_value());
    }
    qsizetype stillPending() const { return group.repository->pendingRetirements()->size(); }
};

TEST(RetirementDelivery, WithNothingPendingAPassOnlyNotifies) {
    RetirementFixture f;
    int notified = 0;
    f.delivery->addListener([&notified] { ++notified; });
    awaitTask(f.delivery->retry());
    EXPECT_EQ(f.delivery->pendingCount(), 0);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(*f.connections, 0);
    EXPECT_FALSE(f.delivery->running());
}

TEST(RetirementDelivery, TheOwnersReceiptThroughTheSecondRouteConfirmsTheRetirement) {
    RetirementFixture f;
    f.reset();
    ASSERT_EQ(f.stillPending(), 1);
    f.delivery->start();
    EXPECT_TRUE(f.delivery->running());
    // A pass that runs already is not doubled.
    awaitTask(f.delivery->retry());
    ASSERT_TRUE(testing::spinUntil([&] { return !f.delivery->running(); }));
    EXPECT_EQ(f.delivery->pendingCount(), 0);
    EXPECT_EQ(f.stillPending(), 0);
    EXPECT_EQ(*f.connections, 1);
}

TEST(RetirementDelivery, AnOwnerThatDoesNotProveItselfOrConfirmLeavesTheRetirementPending) {
    struct Case {
        const char* name;
        std::function<void(OwnerScript&, const testing::SyncTrustGroup&)> bend;
    };
    const Case cases[] = {
        {"another owner", [](OwnerScript& s, const auto& g) { s.server = g.peer.device; }},
        {"another environment",
         [](OwnerScript& s, const auto&) { s.environment = trust::testing::hexOf('9'); }},
        {"another certificate",
         [](OwnerScript& s, const auto&) { s.pin = trust::testing::hexOf('8'); }},
        {"a receipt that keeps the desktop",
         [](OwnerScript& s, const auto&) { s.result = QStringLiteral("kept"); }},
    };
    for (const Case& c : cases) {
        RetirementFixture f;
        c.bend(f.script, f.group);
        f.reset();
        awaitTask(f.delivery->retry());
        EXPECT_EQ(*f.connections, 1) << c.name;
        EXPECT_EQ(f.delivery->pendingCount(), 1) << c.name;
        EXPECT_EQ(f.stillPending(), 1) << c.name;
    }
}

TEST(RetirementDelivery, AfterDisposeNoPassStarts) {
    RetirementFixture f;
    f.reset();
    f.delivery->dispose();
    f.delivery->start();
    awaitTask(f.delivery->retry());
    f.clock->advance(RetirementDelivery::kPeriodMs);
    EXPECT_EQ(*f.connections, 0);
    EXPECT_EQ(f.stillPending(), 1);
}

}  // namespace
}  // namespace brimwell::desktop::sessions
