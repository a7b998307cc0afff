#pragma once

#include "brimwell_desktop/sessions/session_clock.h"
#include "brimwell_desktop/sessions/session_event.h"
#include "brimwell_desktop/sessions/session_failure.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>

class QSslSocket;

namespace brimwell::desktop::sessions {

// Whole messages over one TLS connection: each one canonical JSON object in a
// frame of a 4-byte unsigned big-endian length and that many payload bytes.
// The frames bound what a peer can make them buffer (two largest frames), limit
// every read and write in time, admit one reader and one writer at a time, and
// keep the first failure, which every later call reports. They own the socket.
// Everything runs on the event loop of the socket's thread.
class SessionFrames : public std::enable_shared_from_this<SessionFrames> {
public:
    static constexpr qsizetype kDefaultLimit = 1'048'576;
    // Two largest frames with their prefixes.
    static constexpr qsizetype kBufferCapacity = 2'097'160;
    static constexpr std::int64_t kFrameTimeoutMs = 30'000;
    static constexpr std::int64_t kMaxIdleTimeoutMs = 600'000;

    // Takes an established TLS socket and starts buffering its bytes at once.
    static std::shared_ptr<SessionFrames> create(std::unique_ptr<QSslSocket> socket,
                                                 std::shared_ptr<SessionClock> clock);
    ~SessionFrames();
    SessionFrames(const SessionFrames&) = delete;
    SessionFrames& operator=(const SessionFrames&) = delete;

    // The next message. A given idle time-out (1 ms to 600 s) is how long the
    // next frame may take to begin; once it has begun, and without one, a frame
    // must be complete within 30 s. A length prefix of 0 or over `limit` fails
    // with "frame_capacity" as soon as it arrives. Whole frames that arrived
    // before the peer ended the stream are still returned after the close.
    QCoro::Task<SessionResult<corvel::sync::CanonicalMap>> read(
        std::optional<std::int64_t> idleTimeoutMs = std::nullopt, qsizetype limit = kDefaultLimit);
    // Completes once the frame has been handed to the network.
    QCoro::Task<SessionResult<void>> write(corvel::sync::CanonicalMap message);
    // Closes with the failure ("session_closed" when none is given); a second
    // call keeps the first failure.
    void close(std::optional<trust::TrustFailure> failure = std::nullopt);

    // Completes once, on close.
    SessionEvent closed() const { return closed_; }
    const std::optional<trust::TrustFailure>& failure() const { return failure_; }
    // The certificate the peer presented, in DER form (empty when none).
    const QByteArray& peerCertificate() const { return peerCertificate_; }
    // The application protocol that ALPN settled on (empty when none).
    const QString& selectedProtocol() const { return selectedProtocol_; }

private:
    SessionFrames(std::unique_ptr<QSslSocket> socket, std::shared_ptr<SessionClock> clock);
    void start();
    void add(const QByteArray& chunk);
    bool hasWholeFrame(qsizetype limit) const;
    void wakeReader();
    void wakeWriter();
    QCoro::Task<SessionResult<corvel::sync::CanonicalMap>> readFrame(
        std::optional<std::int64_t> idleTimeoutMs, qsizetype limit);
    QCoro::Task<SessionResult<void>> writeFrame(corvel::sync::CanonicalMap message);

    std::unique_ptr<QSslSocket> socket_;
    std::shared_ptr<SessionClock> clock_;
    QByteArray peerCertificate_;
    QString selectedProtocol_;
    QByteArray buffer_;
    std::optional<SessionEvent> readerWake_;
    std::optional<SessionEvent> writerWake_;
    SessionEvent closed_;
    std::optional<trust::TrustFailure> failure_;
    // The peer ended the stream: frames it sent before stay readable.
    bool endOfStream_ = false;
    bool reading_ = false;
    bool writing_ = false;
};

}  // namespace brimwell::desktop::sessions
