#pragma once

#include "corvel_domain/contracts/persistence/configuration_history_result.h"

#include <QString>

#include <exception>
#include <utility>

namespace corvel::data {

// Thrown inside an operation of the configuration history repository to refuse the request or
// the stored state it found; the guard turns it into a rejection of that kind and code, which is
// retryable only for a conflict. Everything the operation wrote so far is rolled back.
class ConfigurationRuleViolation : public std::exception {
public:
    ConfigurationRuleViolation(domain::ConfigurationHistoryFailureKind kind, const char* code)
        : kind_(kind), code_(QString::fromLatin1(code)) {}

    domain::ConfigurationHistoryFailureKind kind() const { return kind_; }
    const QString& code() const { return code_; }
    const char* what() const noexcept override { return "configuration rule violation"; }

private:
    domain::ConfigurationHistoryFailureKind kind_;
    QString code_;
};

}  // namespace corvel::data
