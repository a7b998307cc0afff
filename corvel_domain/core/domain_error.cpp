#include "corvel_domain/core/domain_error.h"

#include <utility>

namespace corvel::domain {

namespace {

std::string describeArgument(const QString& name, const QString& message,
                             const std::optional<QString>& invalidValue) {
    QString text = QStringLiteral("Invalid argument (%1): %2").arg(name, message);
    if (invalidValue) {
        text += QStringLiteral(": ") + *invalidValue;
    }
    return text.toStdString();
}

}  // namespace

DomainError::DomainError(DomainErrorKind kind, QString name, QString message,
                         std::optional<QString> invalidValue)
    : kind_(kind),
      name_(std::move(name)),
      message_(std::move(message)),
      invalidValue_(std::move(invalidValue)) {}

DomainError DomainError::format(QString message) {
    return DomainError(DomainErrorKind::format, QString(), std::move(message), std::nullopt);
}

DomainError DomainError::argument(QString name, QString message,
                                  std::optional<QString> invalidValue) {
    return DomainError(DomainErrorKind::argument, std::move(name), std::move(message),
                       std::move(invalidValue));
}

ArgumentError::ArgumentError(QString name, QString message, std::optional<QString> invalidValue)
    : std::invalid_argument(describeArgument(name, message, invalidValue)),
      name_(std::move(name)),
      message_(std::move(message)),
      invalidValue_(std::move(invalidValue)) {}

StateError::StateError(QString message)
    : std::logic_error(message.toStdString()), message_(std::move(message)) {}

}  // namespace corvel::domain
