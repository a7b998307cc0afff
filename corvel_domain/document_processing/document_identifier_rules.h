#pragma once

#include "corvel_domain/core/domain_error.h"

#include <QString>

#include <expected>

namespace corvel::domain {

// App-owned document identifiers (engine, profile and candidate ids): 3 to 64 characters of
// lower-case letters, digits, "_" and "-", starting with a letter.
class DocumentIdentifierRules {
public:
    // Returns the text unchanged, or the format error "Invalid app-owned document identifier.".
    static std::expected<QString, DomainError> validate(const QString& text);
};

}  // namespace corvel::domain
