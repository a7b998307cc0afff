#pragma once

#include "corvel_base/text/enum_text.h"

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

std::optional<RecurringCadence> recurringCadenceFromName(QStringView name);

std::optional<RecurringConfirmationMode> recurringConfirmationModeFromName(QStringView name);

std::optional<RecurringAmountMode> recurringAmountModeFromName(QStringView name);

std::optional<RecurringServicePeriodRule> recurringServicePeriodRuleFromName(QStringView name);

std::optional<RecurringOccurrenceStatus> recurringOccurrenceStatusFromName(QStringView name);

std::optional<OccurrenceConfirmationAuthorization> occurrenceConfirmationAuthorizationFromName(QStringView name);

// Lets a set of statuses be queried.
inline size_t qHash(RecurringOccurrenceStatus value, size_t seed = 0) noexcept {
    return ::qHash(static_cast<int>(value), seed);
}

base::EnumTextTable enumTextTable(RecurringCadence);
base::EnumTextTable enumTextTable(RecurringConfirmationMode);
base::EnumTextTable enumTextTable(RecurringAmountMode);
base::EnumTextTable enumTextTable(RecurringServicePeriodRule);
base::EnumTextTable enumTextTable(RecurringOccurrenceStatus);
base::EnumTextTable enumTextTable(OccurrenceConfirmationAuthorization);

}  // namespace corvel::domain
