#include "brimwell_desktop/sessions/session_replica_link.h"

#include "brimwell_desktop/sessions/borrowed_replica_link.h"
#include "brimwell_desktop/tests/sessions/session_pair.h"
#include "brimwell_desktop/trust/canonical_map_reads.h"
#include "brimwell_desktop/trust/device_crypto.h"
#include "corvel_workflows/sync_replica/sync_replica.h"

#include <gtest/gtest.h>

namespace brimwell::desktop::sessions {
namespace {

using corvel::base::JsonObject;
using testing::awaitTask;
using LinkResult = corvel::workflows::ReplicaLinkResult<JsonObject>;

QStringList allCapabilities(QStringList without = {}) {
    QStringList all = testing::kPhoneCapabilities;
    all += QStringList{"atomic_mutation_v1", "peer_mesh_v1",       "initial_sync_v1",
                       "initial_batch_v1",   "initial_history_v2", "replication_v1",
                       "record_receipt_v1",  "blob_transfer_v1",   "dataset_restore_v1"};
    for (const QString& name : without) {
        all.removeAll(name);
    }
    return all;
}

QString codeOf(const LinkResult& result) {
    return result ? QStringLiteral("ok") : result.error().code;
}

// Control routing of a test: answers {"command": the command it saw, "payload": the payload},
// after the gate when one is set.
struct EchoControl {
    std::shared_ptr<std::optional<SessionEvent>> gate =
        std::make_shared<std::optional<SessionEvent>>();
    std::shared_ptr<int> calls = std::make_shared<int>(0);

    static QCoro::Task<LinkResult> run(std::shared_ptr<std::optional<SessionEvent>> gate,
                                       std::shared_ptr<int> calls, QString command,
                                       JsonObject payload) {
        ++*calls;
        if (gate->has_value()) {
            const SessionEvent held = **gate;
            co_await held;
        }
        co_return JsonObject{{"command", command}, {"payload", payload}};
    }
    SessionReplicaLink::Hooks hooks(const testing::SessionPair& pair, const QString& device) const {
        SessionReplicaLink::Hooks hooks;
        hooks.control = [gate = gate, calls = calls](QString, QString command, JsonObject payload) {
            return run(gate, calls, std::move(command), std::move(payload));
        };
        hooks.readiness = []() -> QCoro::Task<corvel::workflows::ReplicaLinkResult<bool>> {
            co_return true;
        };
        hooks.replica = [] { return std::shared_ptr<corvel::workflows::SyncReplica>(); };
        hooks.localDevice = device;
        hooks.clock = pair.clock;
        return hooks;
    }
};

JsonObject mesh(const char* command, JsonObject payload = {}) {
    return JsonObject{{"command", command}, {"payload", payload}};
}

JsonObject payloadOf(const LinkResult& reply) {
    return trust::canonicalObject(trust::canonicalObject(*reply, "body"), "payload");
}

TEST(SessionReplicaLink, CarriesMeshRequestsAndReceiptsBetweenTwoLinks) {
    for (const bool history : {true, false}) {
        testing::SessionPair pair(
            allCapabilities(history ? QStringList{} : QStringList{"initial_history_v2"}));
        auto [mine, theirs] = pair.open();
        EchoControl control;
        auto link =
            SessionReplicaLink::create(mine, control.hooks(pair, pair.peers.group.desktop.device));
        auto remote =
            SessionReplicaLink::create(theirs, control.hooks(pair, pair.peers.group.peer.device));

        const auto begun = awaitTask(link->request("mesh_request", mesh("initial_begin")));
        ASSERT_TRUE(begun.has_value()) << begun.error().code.toStdString();
        EXPECT_EQ(trust::canonicalText(*begun, "kind"), "mesh_response");
        EXPECT_EQ(trust::canonicalText(payloadOf(begun), "command"),
                  history ? "initial_begin_v2" : "initial_begin");
        EXPECT_EQ(codeOf(awaitTask(link->request("mesh_request", mesh("initial_begin_v2")))),
                  history ? "ok" : "initial_update_required");

        // A receipt travels bound to its session and request; another pairing is refused.
        const auto receipt = awaitTask(link->sendReceipt([](const JsonObject& correlation) {
            return LinkResult(JsonObject{{"request", correlation.value("request")},
                                         {"session", correlation.value("session")}});
        }));
        ASSERT_TRUE(receipt.has_value()) << receipt.error().code.toStdString();
        EXPECT_EQ(trust::canonicalText(*receipt, "command"), "record_delivery_receipt");
        const auto misbound = awaitTask(link->sendReceipt([](const JsonObject& correlation) {
            return LinkResult(JsonObject{{"request", trust::randomTrustId()},
                                         {"session", correlation.value("session")}});
        }));
        EXPECT_EQ(codeOf(misbound), "remote_rejected");

        // No replica bound on the other side: answered with an error, the session stays.
        EXPECT_EQ(codeOf(awaitTask(link->request("replica_probe", JsonObject{}))),
                  "remote_rejected");
        EXPECT_TRUE(link->live());
        EXPECT_EQ(*control.calls, history ? 3 : 2);
    }
}

// The replica endpoint of a workspace bound to a device and environment: answers every
// message with "replica_ok" and counts what it handled.
class BoundTestReplica final : public corvel::workflows::SyncReplica {
public:
    BoundTestReplica(QString device, QString environment)
        : binding_{std::move(device), std::move(environment)} {}

    corvel::workflows::ReplicaLinkResult<Binding> binding() override { return binding_; }
    QCoro::Task<LinkResult> handle(QString, JsonObject message,
                                   std::function<bool()> live) override {
        ++handled;
        sawLive = live();
        lastKind = trust::canonicalText(message, "kind");
        co_return JsonObject{{"kind", "replica_ok"},
                             {"body", JsonObject{{"snapshot", trust::testing::hexOf('5')}}}};
    }

    int handled = 0;
    bool sawLive = false;
    QString lastKind;

private:
    Binding binding_;
};

TEST(SessionReplicaLink, AnswersReplicaRequestsOnlyThroughTheReplicaOfThisSession) {
    testing::SessionPair pair(allCapabilities());
    EchoControl control;
    const QString environment = pair.peers.group.environment;
    struct Case {
        const char* name;
        QString device;
        QString environment;
        const char* expected;
    };
    const Case cases[] = {
        {"bound to this session", pair.peers.group.peer.device, environment, "ok"},
        {"another device", pair.peers.group.desktop.device, environment, "remote_rejected"},
        {"another environment", pair.peers.group.peer.device, trust::testing::hexOf('9'),
         "remote_rejected"},
    };
    for (const Case& c : cases) {
        auto [mine, theirs] = pair.open();
        auto link =
            SessionReplicaLink::create(mine, control.hooks(pair, pair.peers.group.desktop.device));
        auto replica = std::make_shared<BoundTestReplica>(c.device, c.environment);
        auto hooks = control.hooks(pair, pair.peers.group.peer.device);
        hooks.replica = [replica] { return replica; };
        auto remote = SessionReplicaLink::create(theirs, hooks);
        const auto answered = awaitTask(link->request("replica_probe", JsonObject{}));
        EXPECT_EQ(codeOf(answered), c.expected) << c.name;
        EXPECT_EQ(replica->handled,
                  QLatin1StringView(c.expected) == QLatin1StringView("ok") ? 1 : 0)
            << c.name;
        if (answered) {
            EXPECT_EQ(trust::canonicalText(*answered, "kind"), "replica_ok");
            EXPECT_TRUE(replica->sawLive);
            EXPECT_EQ(replica->lastKind, "replica_probe");
        }
        link->close();
    }
}

TEST(SessionReplicaLink, MapsErrorRepliesAndEndsTheSessionOnAMisaddressedOne) {
    testing::SessionPair pair(allCapabilities());
    auto [mine, theirs] = pair.open();
    auto link = SessionReplicaLink::create(
        mine, EchoControl().hooks(pair, pair.peers.group.desktop.device));

    struct Case {
        const char* code;
        bool retryable;
        bool misaddressed;
        const char* expected;
    };
    const Case cases[] = {
        {"incompatible", false, false, "initial_update_required"},
        {"busy", true, false, "remote_busy"},
        {"busy", false, false, "remote_rejected"},
        {"retry_later", false, false, "remote_rejected"},
        {"retry_later", false, true, "session_rejected"},
    };
    for (const Case& c : cases) {
        auto asked = link->request("mesh_request", mesh("peer_routes"));
        const auto received = awaitTask(theirs->receive());
        ASSERT_TRUE(received.has_value());
        const QString related = c.misaddressed ? trust::randomTrustId() : received->request();
        ASSERT_TRUE(awaitTask(theirs->send("error",
                                           JsonObject{{"code", c.code},
                                                      {"retryable", c.retryable},
                                                      {"related_request", related}},
                                           received->request()))
                        .has_value());
        EXPECT_EQ(codeOf(awaitTask(asked)), c.expected) << c.code;
    }
    EXPECT_FALSE(link->live());
    EXPECT_EQ(mine->failureCode(), "protocol_rejected");
    awaitTask([](SessionEvent drained) -> QCoro::Task<void> { co_await drained; }(link->drained()));
}

TEST(SessionReplicaLink, LimitsOutstandingRequestsAndClosesOnAReplyTimeOut) {
    testing::SessionPair pair(allCapabilities());
    auto [mine, theirs] = pair.open();
    auto link = SessionReplicaLink::create(
        mine, EchoControl().hooks(pair, pair.peers.group.desktop.device));
    std::vector<QCoro::Task<LinkResult>> asked;
    for (int i = 0; i < 16; ++i) {
        asked.push_back(link->request("mesh_request", mesh("peer_routes")));
    }
    EXPECT_EQ(codeOf(awaitTask(link->request("mesh_request", mesh("peer_routes")))), "unavailable");
    for (int i = 0; i < 16; ++i) {
        ASSERT_TRUE(awaitTask(theirs->receive()).has_value());
    }
    // Nothing unanswered after ten seconds: the link gives up and closes the session.
    pair.clock->advance(SessionReplicaLink::kDefaultTimeoutMs);
    for (auto& task : asked) {
        EXPECT_EQ(codeOf(awaitTask(task)), "timeout_mesh_request");
    }
    EXPECT_TRUE(mine->isClosed());
}

TEST(SessionReplicaLink, AFifthConcurrentRequestOfThePeerEndsTheSession) {
    testing::SessionPair pair(allCapabilities());
    auto [mine, theirs] = pair.open();
    EchoControl control;
    *control.gate = SessionEvent();
    auto link =
        SessionReplicaLink::create(mine, control.hooks(pair, pair.peers.group.desktop.device));
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(
            awaitTask(theirs->send("mesh_request", mesh("peer_routes"), trust::randomTrustId()))
                .has_value());
    }
    ASSERT_TRUE(testing::spinUntil([&] { return mine->isClosed(); }));
    EXPECT_EQ(mine->failureCode(), "protocol_rejected");
    EXPECT_EQ(*control.calls, 4);
    // The four answers still end, and then the link has drained.
    (*control.gate)->complete();
    awaitTask([](SessionEvent drained) -> QCoro::Task<void> { co_await drained; }(link->drained()));
}

TEST(SessionReplicaLink, BorrowedLinksDetachAndPendingRequestsFailWhenTheSessionEnds) {
    testing::SessionPair pair(allCapabilities({"record_receipt_v1"}));
    auto [mine, theirs] = pair.open();
    auto link = SessionReplicaLink::create(
        mine, EchoControl().hooks(pair, pair.peers.group.desktop.device));
    BorrowedReplicaLink borrowed(link);
    EXPECT_EQ(borrowed.peer(), pair.peers.group.peer.device);
    EXPECT_FALSE(borrowed.supportsRecordReceipts());
    EXPECT_EQ(codeOf(awaitTask(borrowed.sendReceipt(
                  [](const JsonObject&) { return LinkResult(JsonObject{}); }))),
              "receipt_not_negotiated");
    borrowed.close();
    EXPECT_EQ(codeOf(awaitTask(borrowed.request("mesh_request", mesh("peer_routes")))),
              "transport_closed");
    EXPECT_TRUE(link->live());

    auto asked = link->request("mesh_request", mesh("peer_routes"));
    ASSERT_TRUE(awaitTask(theirs->receive()).has_value());
    mine->close();
    EXPECT_EQ(codeOf(awaitTask(asked)), "transport_closed");
    EXPECT_EQ(codeOf(awaitTask(link->request("mesh_request", mesh("peer_routes")))),
              "transport_closed");
}

}  // namespace
}  // namespace brimwell::desktop::sessions
