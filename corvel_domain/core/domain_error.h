#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

namespace corvel::domain {

enum class DomainErrorKind {
    format,    // the text or stored value is malformed
    argument,  // a named argument broke its rule
};

// A refusal returned (not thrown) by the parsing factories of domain values.
class DomainError {
public:
    static DomainError format(QString message);
    static DomainError argument(QString name, QString message,
                                std::optional<QString> invalidValue = std::nullopt);

    DomainErrorKind kind() const { return kind_; }
    // The argument's name; empty for format errors.
    const QString& name() const { return name_; }
    const QString& message() const { return message_; }
    const std::optional<QString>& invalidValue() const { return invalidValue_; }

    friend bool operator==(const DomainError&, const DomainError&) = default;

private:
    DomainError(DomainErrorKind kind, QString name, QString message,
                std::optional<QString> invalidValue);

    DomainErrorKind kind_;
    QString name_;
    QString message_;
    std::optional<QString> invalidValue_;
};

// Thrown for a programming error: a caller passed an argument that breaks a documented rule.
class ArgumentError : public std::invalid_argument {
public:
    ArgumentError(QString name, QString message,
                  std::optional<QString> invalidValue = std::nullopt);

    const QString& name() const noexcept { return name_; }
    const QString& message() const noexcept { return message_; }
    const std::optional<QString>& invalidValue() const noexcept { return invalidValue_; }

private:
    QString name_;
    QString message_;
    std::optional<QString> invalidValue_;
};

// Thrown when an object is used in a state that does not allow the call.
class StateError : public std::logic_error {
public:
    explicit StateError(QString message);

    const QString& message() const noexcept { return message_; }

private:
    QString message_;
};

}  // namespace corvel::domain
