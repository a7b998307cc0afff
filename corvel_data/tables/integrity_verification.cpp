#include "corvel_data/tables/integrity_verification.h"

#include "corvel_data/persistence/persistence_error.h"

#include <utility>

namespace corvel::data {

IntegrityVerification::IntegrityVerification(QString tableName, QList<IntegrityFailure> failures)
    : tableName_(std::move(tableName)), failures_(std::move(failures)) {}

QStringList IntegrityVerification::failingFields() const {
    QStringList fields;
    fields.reserve(failures_.size());
    for (const IntegrityFailure& failure : failures_) {
        fields << failure.field;
    }
    return fields;
}

QString IntegrityVerification::message() const {
    if (failures_.isEmpty()) {
        return {};
    }
    QStringList parts;
    for (const IntegrityFailure& failure : failures_) {
        parts << failure.field + (failure.kind == IntegrityFailureKind::missing
                                      ? QStringLiteral(" is required")
                                      : QStringLiteral(" may not be null"));
    }
    return tableName_ + QStringLiteral(": ") + parts.join(QStringLiteral(", "));
}

InternalPersistenceError IntegrityVerification::toError() const {
    return InternalPersistenceError(message());
}

}  // namespace corvel::data
