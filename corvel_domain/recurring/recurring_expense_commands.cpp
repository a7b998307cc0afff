#include "corvel_domain/recurring/recurring_expense_commands.h"

#include "corvel_base/crypto/sha256.h"

namespace corvel::domain {

QString recurringOccurrenceIdempotencyKey(const DomainId& templateId, const LocalDate& dueDate) {
    const QString material = templateId.text() + QLatin1Char('|') + dueDate.text();
    return QStringLiteral("recurring:v1:") + base::Sha256::hexDigest(material.toUtf8());
}

}  // namespace corvel::domain
