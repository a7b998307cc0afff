#pragma once

#include "corvel_domain/core/domain_error.h"

#include <QString>

#include <expected>

namespace corvel::domain {

// The relative storage token of a document file. File paths are built from it, so only plain
// relative segments of letters, digits, ".", "_" and "-" are accepted.
class OpaqueDocumentToken {
public:
    // Format error "Document token must be opaque and relative." otherwise.
    static std::expected<OpaqueDocumentToken, DomainError> create(const QString& text);

    const QString& value() const { return value_; }
    QString toString() const { return QStringLiteral("OpaqueDocumentToken(<redacted>)"); }

    friend bool operator==(const OpaqueDocumentToken&, const OpaqueDocumentToken&) = default;

private:
    explicit OpaqueDocumentToken(QString value) : value_(std::move(value)) {}

    QString value_;
};

}  // namespace corvel::domain
