#pragma once

#include "corvel_domain/core/domain_error.h"

#include <QString>

#include <expected>

namespace corvel::domain {

// The lower-case hexadecimal SHA-256 of a stored document file.
class DocumentSha256 {
public:
    // Format error "Document SHA-256 is malformed." unless 64 lower-case hex digits.
    static std::expected<DocumentSha256, DomainError> create(const QString& text);

    const QString& value() const { return value_; }
    QString toString() const { return QStringLiteral("DocumentSha256(<redacted>)"); }

    friend bool operator==(const DocumentSha256&, const DocumentSha256&) = default;

private:
    explicit DocumentSha256(QString value) : value_(std::move(value)) {}

    QString value_;
};

}  // namespace corvel::domain
