#include "brimwell_desktop/sessions/session_frames.h"

#include "brimwell_desktop/sessions/session_codec.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QtEndian>

#include <functional>
#include <utility>

namespace brimwell::desktop::sessions {

using corvel::sync::CanonicalMap;

namespace {

void releaseFramesSocket(std::unique_ptr<QSslSocket>& socket) {
    if (!socket) {
        return;
    }
    socket->disconnect();
    socket->abort();
    // Never deleted inside one of its own signals.
    socket.release()->deleteLater();
}

}  // namespace

std::shared_ptr<SessionFrames> SessionFrames::create(std::unique_ptr<QSslSocket> socket,
                                                     std::shared_ptr<SessionClock> clock) {
    std::shared_ptr<SessionFrames> frames(new SessionFrames(std::move(socket), std::move(clock)));
    frames->start();
    return frames;
}

SessionFrames::SessionFrames(std::unique_ptr<QSslSocket> socket,
                             std::shared_ptr<SessionClock> clock)
    : socket_(std::move(socket)), clock_(std::move(clock)) {
    peerCertificate_ = socket_->peerCertificate().toDer();
    selectedProtocol_ = QString::fromUtf8(socket_->sslConfiguration().nextNegotiatedProtocol());
}

SessionFrames::~SessionFrames() {
    releaseFramesSocket(socket_);
}

void SessionFrames::start() {
    QSslSocket* socket = socket_.get();
    const std::weak_ptr<SessionFrames> weak = weak_from_this();
    QObject::connect(socket, &QIODevice::readyRead, socket, [weak, socket] {
        if (auto self = weak.lock()) {
            self->add(socket->readAll());
        }
    });
    // The end of the stream closes the frames, but whole frames that arrived
    // before it stay readable: a peer may send a last message and hang up.
    const auto lost = [weak, socket] {
        if (auto self = weak.lock()) {
            self->add(socket->readAll());
            self->endOfStream_ = true;
            self->close(trust::TrustFailure{QStringLiteral("unreachable")});
        }
    };
    QObject::connect(socket, &QAbstractSocket::errorOccurred, socket, lost);
    QObject::connect(socket, &QAbstractSocket::disconnected, socket, lost);
    const auto written = [weak] {
        if (auto self = weak.lock()) {
            self->wakeWriter();
        }
    };
    QObject::connect(socket, &QIODevice::bytesWritten, socket, written);
    QObject::connect(socket, &QSslSocket::encryptedBytesWritten, socket, written);
    if (socket->bytesAvailable() > 0) {
        add(socket->readAll());
    }
    if (socket->state() != QAbstractSocket::ConnectedState) {
        close(trust::TrustFailure{QStringLiteral("unreachable")});
    }
}

void SessionFrames::add(const QByteArray& chunk) {
    if (failure_ || chunk.isEmpty()) {
        return;
    }
    if (buffer_.size() + chunk.size() > kBufferCapacity) {
        close(trust::TrustFailure{QStringLiteral("frame_capacity")});
        return;
    }
    buffer_.append(chunk);
    wakeReader();
}

bool SessionFrames::hasWholeFrame(qsizetype limit) const {
    if (buffer_.size() < 4) {
        return false;
    }
    const quint32 length = qFromBigEndian<quint32>(buffer_.constData());
    return length > 0 && length <= static_cast<quint64>(limit) &&
           buffer_.size() >= static_cast<qsizetype>(length) + 4;
}

void SessionFrames::wakeReader() {
    if (readerWake_) {
        std::exchange(readerWake_, std::nullopt)->complete();
    }
}

void SessionFrames::wakeWriter() {
    if (writerWake_) {
        std::exchange(writerWake_, std::nullopt)->complete();
    }
}

void SessionFrames::close(std::optional<trust::TrustFailure> failure) {
    if (failure_) {
        return;
    }
    failure_ = failure.value_or(trust::TrustFailure{QStringLiteral("session_closed")});
    if (!endOfStream_) {
        buffer_.clear();
    }
    releaseFramesSocket(socket_);
    wakeReader();
    wakeWriter();
    closed_.complete();
}

QCoro::Task<SessionResult<CanonicalMap>> SessionFrames::read(
    std::optional<std::int64_t> idleTimeoutMs, qsizetype limit) {
    const auto self = shared_from_this();
    if (idleTimeoutMs && (*idleTimeoutMs <= 0 || *idleTimeoutMs > kMaxIdleTimeoutMs)) {
        co_return sessionFailure(SessionFailure::Kind::invalidArgument,
                                 QStringLiteral("idleTimeout"));
    }
    if (reading_) {
        co_return sessionFailure("concurrent_read");
    }
    reading_ = true;
    auto result = co_await readFrame(idleTimeoutMs, limit);
    reading_ = false;
    if (!result) {
        const SessionFailure& error = result.error();
        close(trust::TrustFailure{error.isTrust() ? error.code
                                  : error.kind == SessionFailure::Kind::timeout
                                      ? QStringLiteral("unreachable")
                                      : QStringLiteral("invalid_frame")});
    }
    co_return result;
}

QCoro::Task<SessionResult<CanonicalMap>> SessionFrames::readFrame(
    std::optional<std::int64_t> idleTimeoutMs, qsizetype limit) {
    const std::weak_ptr<SessionFrames> weak = weak_from_this();
    const auto expired = std::make_shared<bool>(false);
    const std::function<void()> expire = [weak, expired] {
        *expired = true;
        if (auto self = weak.lock()) {
            self->wakeReader();
        }
    };
    auto timer = clock_->start(idleTimeoutMs.value_or(kFrameTimeoutMs), expire);
    bool frameTimerStarted = !idleTimeoutMs;
    for (;;) {
        if (failure_ && !(endOfStream_ && hasWholeFrame(limit))) {
            buffer_.clear();
            co_return sessionFailure(*failure_);
        }
        if (*expired) {
            co_return sessionFailure(SessionFailure::Kind::timeout,
                                     QStringLiteral("Session frame read timed out"));
        }
        if (!frameTimerStarted && !buffer_.isEmpty()) {
            // A frame has begun: it must now be complete within the frame time-out.
            frameTimerStarted = true;
            timer = clock_->start(kFrameTimeoutMs, expire);
        }
        if (buffer_.size() >= 4) {
            const quint32 length = qFromBigEndian<quint32>(buffer_.constData());
            if (length == 0 || length > static_cast<quint64>(limit)) {
                co_return sessionFailure("frame_capacity");
            }
            if (buffer_.size() >= static_cast<qsizetype>(length) + 4) {
                QByteArray payload = buffer_.mid(4, length);
                buffer_.remove(0, static_cast<qsizetype>(length) + 4);
                timer.reset();
                auto decoded = co_await decodeSessionFrame(std::move(payload));
                if (!decoded) {
                    co_return sessionFailure(std::move(decoded).error());
                }
                co_return std::move(*decoded);
            }
        }
        if (!readerWake_) {
            readerWake_.emplace();
        }
        const SessionEvent wake = *readerWake_;
        co_await wake;
    }
}

QCoro::Task<SessionResult<void>> SessionFrames::write(CanonicalMap message) {
    const auto self = shared_from_this();
    if (failure_) {
        co_return sessionFailure(*failure_);
    }
    if (writing_) {
        co_return sessionFailure("concurrent_write");
    }
    writing_ = true;
    auto result = co_await writeFrame(std::move(message));
    writing_ = false;
    if (!result) {
        close(trust::TrustFailure{QStringLiteral("unreachable")});
    }
    co_return result;
}

QCoro::Task<SessionResult<void>> SessionFrames::writeFrame(CanonicalMap message) {
    auto encoded = co_await encodeSessionFrame(std::move(message));
    if (!encoded) {
        co_return sessionFailure(std::move(encoded).error());
    }
    if (failure_) {
        co_return sessionFailure(*failure_);
    }
    const QByteArray& payload = encoded->bytes;
    if (payload.size() > kDefaultLimit) {
        co_return sessionFailure("frame_capacity");
    }
    char prefix[4];
    qToBigEndian<quint32>(static_cast<quint32>(payload.size()), prefix);
    socket_->write(prefix, 4);
    socket_->write(payload);

    const std::weak_ptr<SessionFrames> weak = weak_from_this();
    const auto expired = std::make_shared<bool>(false);
    const std::function<void()> expire = [weak, expired] {
        *expired = true;
        if (auto self = weak.lock()) {
            self->wakeWriter();
        }
    };
    const auto timer = clock_->start(kFrameTimeoutMs, expire);
    for (;;) {
        if (failure_) {
            co_return sessionFailure(*failure_);
        }
        if (*expired) {
            co_return sessionFailure(SessionFailure::Kind::timeout,
                                     QStringLiteral("Session frame write timed out"));
        }
        if (socket_->bytesToWrite() == 0 && socket_->encryptedBytesToWrite() == 0) {
            co_return {};
        }
        if (!writerWake_) {
            writerWake_.emplace();
        }
        const SessionEvent wake = *writerWake_;
        co_await wake;
    }
}

}  // namespace brimwell::desktop::sessions
