#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <optional>

namespace corvel::domain {

// Stored forms use the value names; diagnostics use "Enumeration.value".
enum class RecurringCadence { monthly, quarterly, annual, custom };
enum class RecurringConfirmationMode { requireConfirmation, automatic };
enum class RecurringAmountMode { fixed, variable };
enum class RecurringServicePeriodRule { none, dueMonth, previousMonth };
enum class RecurringOccurrenceStatus { pendingConfirmation, confirmed, skipped, cancelled, blockedReview };
enum class OccurrenceConfirmationAuthorization { templatePolicy };

QString enumName(RecurringCadence value);
QString diagnosticText(RecurringCadence value);
std::optional<RecurringCadence> recurringCadenceFromName(QStringView name);

QString enumName(RecurringConfirmationMode value);
QString diagnosticText(RecurringConfirmationMode value);
std::optional<RecurringConfirmationMode> recurringConfirmationModeFromName(QStringView name);

QString enumName(RecurringAmountMode value);
QString diagnosticText(RecurringAmountMode value);
std::optional<RecurringAmountMode> recurringAmountModeFromName(QStringView name);

QString enumName(RecurringServicePeriodRule value);
QString diagnosticText(RecurringServicePeriodRule value);
std::optional<RecurringServicePeriodRule> recurringServicePeriodRuleFromName(QStringView name);

QString enumName(RecurringOccurrenceStatus value);
QString diagnosticText(RecurringOccurrenceStatus value);
std::optional<RecurringOccurrenceStatus> recurringOccurrenceStatusFromName(QStringView name);

QString enumName(OccurrenceConfirmationAuthorization value);
QString diagnosticText(OccurrenceConfirmationAuthorization value);
std::optional<OccurrenceConfirmationAuthorization> occurrenceConfirmationAuthorizationFromName(QStringView name);

// Lets a set of statuses be queried.
inline size_t qHash(RecurringOccurrenceStatus value, size_t seed = 0) noexcept {
    return ::qHash(static_cast<int>(value), seed);
}

}  // namespace corvel::domain
