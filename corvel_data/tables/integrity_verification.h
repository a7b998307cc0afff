#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace corvel::data {

class InternalPersistenceError;

enum class IntegrityFailureKind {
    // An insert without a value for a column that is not nullable.
    missing,
    // A NULL given for a column that is not nullable.
    nullNotAllowed,
};

// One failing column, named by its row field (camelCase) name.
struct IntegrityFailure {
    QString field;
    IntegrityFailureKind kind;

    friend bool operator==(const IntegrityFailure&, const IntegrityFailure&) = default;
};

// What the check before a write found: one entry per failing column, in column order. A write
// goes ahead only when there is none.
class IntegrityVerification {
public:
    IntegrityVerification(QString tableName, QList<IntegrityFailure> failures);

    bool isValid() const { return failures_.isEmpty(); }
    const QString& tableName() const { return tableName_; }
    const QList<IntegrityFailure>& failures() const { return failures_; }
    QStringList failingFields() const;
    // "properties: timeZoneId is required, sourceListingKey may not be null"; empty when valid.
    QString message() const;
    // The failure as the persistence layer reports a refused insert validation.
    InternalPersistenceError toError() const;

private:
    QString tableName_;
    QList<IntegrityFailure> failures_;
};

}  // namespace corvel::data
