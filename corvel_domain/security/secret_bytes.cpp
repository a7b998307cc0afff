#include "corvel_domain/security/secret_bytes.h"

#include "corvel_domain/core/domain_error.h"

#include <QDebug>

#include <sodium.h>

#include <cstring>
#include <ostream>

namespace corvel::domain {

SecretBytes::SecretBytes(const std::uint8_t* data, qsizetype size)
    : data_(std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(size))),
      size_(size),
      live_(true) {
    if (size > 0) {
        std::memcpy(data_.get(), data, static_cast<std::size_t>(size));
    }
}

SecretBytes SecretBytes::fromBytes(QByteArrayView bytes) {
    return SecretBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

SecretBytes SecretBytes::fromUtf8(const QString& text) {
    QByteArray utf8 = text.toUtf8();
    SecretBytes secret(reinterpret_cast<const std::uint8_t*>(utf8.constData()), utf8.size());
    // The encoding is a fresh, unshared array of ours: wipe it before it is freed.
    sodium_memzero(utf8.data(), static_cast<std::size_t>(utf8.size()));
    return secret;
}

SecretBytes::SecretBytes(SecretBytes&& other) noexcept
    : data_(std::move(other.data_)),
      size_(std::exchange(other.size_, 0)),
      live_(std::exchange(other.live_, false)) {}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
    if (this != &other) {
        dispose();
        data_ = std::move(other.data_);
        size_ = std::exchange(other.size_, 0);
        live_ = std::exchange(other.live_, false);
    }
    return *this;
}

SecretBytes::~SecretBytes() {
    dispose();
}

void SecretBytes::dispose() noexcept {
    if (data_) {
        sodium_memzero(data_.get(), static_cast<std::size_t>(size_));
        data_.reset();
    }
    size_ = 0;
    live_ = false;
}

QByteArrayView SecretBytes::liveView() const {
    if (!live_) {
        throw StateError(QStringLiteral("Secret material is no longer available."));
    }
    return QByteArrayView(reinterpret_cast<const char*>(data_.get()), size_);
}

qsizetype SecretBytes::length() const {
    return liveView().size();
}

QByteArray SecretBytes::copyBytes() const {
    const QByteArrayView view = liveView();
    return QByteArray(view.data(), view.size());
}

QString SecretBytes::toString() const {
    return live_ ? QStringLiteral("SecretBytes(redacted, disposed: false)")
                 : QStringLiteral("SecretBytes(redacted, disposed: true)");
}

QDebug operator<<(QDebug debug, const SecretBytes& secret) {
    QDebugStateSaver saver(debug);
    debug.noquote() << secret.toString();
    return debug;
}

std::ostream& operator<<(std::ostream& out, const SecretBytes& secret) {
    return out << secret.toString().toStdString();
}

}  // namespace corvel::domain
