#pragma once

#include "corvel_base/text/enum_text.h"

#include <QString>

namespace corvel::domain {

enum class FeedbackTransportFailureKind {
    unauthorized,
    quota,
    rateLimited,
    unavailable,
    rejected,
    cancelled,
    timeout,
    tls
};

class FeedbackTransportFailure {
public:
    explicit FeedbackTransportFailure(FeedbackTransportFailureKind kind) : kind_(kind) {}
    FeedbackTransportFailureKind kind() const { return kind_; }
    QString toString() const;

    friend bool operator==(const FeedbackTransportFailure&,
                           const FeedbackTransportFailure&) = default;

private:
    FeedbackTransportFailureKind kind_;
};

// A failure told to the user in one complete sentence.
class FeedbackFailure {
public:
    explicit FeedbackFailure(QString message) : message_(std::move(message)) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

base::EnumTextTable enumTextTable(FeedbackTransportFailureKind);

}  // namespace corvel::domain
