#pragma once

#include "brimwell_desktop/pairing/native_endpoint_discovery.h"
#include "brimwell_desktop/sessions/session_clock.h"
#include "brimwell_desktop/sessions/session_failure.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>

namespace brimwell::desktop::trust {
class TrustRepository;
}

namespace brimwell::desktop::sessions {

class SessionFrames;

// Delivers the retirement requests that a local reset left for the owner's
// device: once at start and every 60 seconds, each pending request goes over
// TLS to the owner's routes, to a peer that proves with a signed endpoint proof
// that it is the owner's device on the presented certificate; the owner's
// receipt, confirmed by the trust repository, ends the request. Failures only
// leave the request pending for the next pass.
class RetirementDelivery : public std::enable_shared_from_this<RetirementDelivery> {
public:
    static constexpr std::int64_t kPeriodMs = 60'000;
    static constexpr std::int64_t kPassTimeoutMs = 20'000;
    static constexpr std::int64_t kSendDeadlineMs = 19'000;
    static constexpr std::int64_t kConnectTimeoutMs = 4'000;
    static constexpr qsizetype kFrameLimit = 4'096;

    struct Options {
        std::shared_ptr<SessionClock> clock = systemSessionClock();
        // Empty: the system's discovery.
        std::shared_ptr<const pairing::NativeEndpointDiscovery> discovery;
    };
    using Listener = std::function<void()>;

    static std::shared_ptr<RetirementDelivery> create(
        std::shared_ptr<trust::TrustRepository> repository);
    static std::shared_ptr<RetirementDelivery> create(
        std::shared_ptr<trust::TrustRepository> repository, Options options);
    ~RetirementDelivery();
    RetirementDelivery(const RetirementDelivery&) = delete;
    RetirementDelivery& operator=(const RetirementDelivery&) = delete;

    // Starts the periodic delivery and runs one pass at once; later calls do nothing.
    void start();
    // One delivery pass now; nothing while a pass runs or once disposed.
    QCoro::Task<void> retry();
    void dispose();

    int pendingCount() const { return pending_; }
    bool running() const { return running_; }
    int addListener(Listener listener);
    void removeListener(int id);

private:
    struct Exchange;
    struct Outcome;
    struct Tls;
    struct OpenedFrames {
        std::shared_ptr<SessionFrames> frames;
    };

    RetirementDelivery(std::shared_ptr<trust::TrustRepository> repository, Options options);
    void arm();
    QCoro::Task<void> runSend(corvel::sync::CanonicalMap entry, std::shared_ptr<Outcome> outcome);
    QCoro::Task<SessionResult<corvel::sync::CanonicalMap>> send(corvel::sync::CanonicalMap entry);
    QCoro::Task<SessionResult<corvel::sync::CanonicalMap>> attempt(
        std::shared_ptr<Exchange> exchange, QString address, quint16 port,
        corvel::sync::CanonicalMap entry, corvel::sync::CanonicalMap request);
    // The probe, the owner's endpoint proof, the request and its receipt.
    QCoro::Task<SessionResult<corvel::sync::CanonicalMap>> converse(
        std::shared_ptr<SessionFrames> frames, std::shared_ptr<Exchange> exchange,
        corvel::sync::CanonicalMap entry, corvel::sync::CanonicalMap request);
    QCoro::Task<SessionResult<OpenedFrames>> openTls(QString address, quint16 port);
    void closeCurrent();

    std::shared_ptr<trust::TrustRepository> repository_;
    Options options_;
    bool disposed_ = false;
    bool running_ = false;
    int pending_ = 0;
    std::unique_ptr<SessionTimer> timer_;
    std::shared_ptr<SessionFrames> current_;
    std::map<int, Listener> listeners_;
    int nextListener_ = 0;
};

}  // namespace brimwell::desktop::sessions
