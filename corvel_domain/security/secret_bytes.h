#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <type_traits>
#include <utility>

class QDebug;

namespace corvel::domain {

// Holds key material or a pass phrase in a private buffer that is wiped on dispose() and on
// destruction. Never copied (so no second, unwiped copy can exist), no equality, no hash, and
// every text form is redacted. Moving hands the buffer over and leaves the source disposed.
class SecretBytes {
public:
    static SecretBytes fromBytes(QByteArrayView bytes);
    static SecretBytes fromUtf8(const QString& text);

    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    SecretBytes(SecretBytes&& other) noexcept;
    SecretBytes& operator=(SecretBytes&& other) noexcept;
    ~SecretBytes();

    // These three throw StateError "Secret material is no longer available." once disposed.
    qsizetype length() const;
    // A fresh copy for a caller that must keep the bytes; that caller then wipes it.
    QByteArray copyBytes() const;
    // Lends the bytes to `action` for the duration of the call only.
    template <typename Action>
    std::invoke_result_t<Action, QByteArrayView> use(Action&& action) const {
        return std::forward<Action>(action)(liveView());
    }

    // Zeroes every byte and drops the buffer; later calls do nothing.
    void dispose() noexcept;

    // "SecretBytes(redacted, disposed: false)": never the bytes, never their length.
    QString toString() const;

private:
    SecretBytes(const std::uint8_t* data, qsizetype size);
    QByteArrayView liveView() const;

    std::unique_ptr<std::uint8_t[]> data_;
    qsizetype size_ = 0;
    bool live_ = false;
};

QDebug operator<<(QDebug debug, const SecretBytes& secret);
std::ostream& operator<<(std::ostream& out, const SecretBytes& secret);

}  // namespace corvel::domain
