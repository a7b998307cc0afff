#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace brimwell::desktop::trust {

// The failure of the trust, pairing and session code: one snake_case code that
// callers compare ("peer_not_trusted", "trust_changed", "store_corrupt", ...).
class TrustFailure : public std::exception {
public:
    explicit TrustFailure(QString code);

    const QString& code() const noexcept { return code_; }
    // "TrustFailure(<code>)".
    QString toString() const;
    const char* what() const noexcept override { return text_.constData(); }

private:
    QString code_;
    QByteArray text_;
};

}  // namespace brimwell::desktop::trust
