#include "corvel_domain/recurring/recurring_enums.h"

#include "corvel_domain/core/enum_names.h"

namespace corvel::domain {

namespace {

constexpr EnumTexts<RecurringCadence, 4> recurringCadenceNames{{
    {RecurringCadence::monthly, "monthly"},
    {RecurringCadence::quarterly, "quarterly"},
    {RecurringCadence::annual, "annual"},
    {RecurringCadence::custom, "custom"},
}};

constexpr EnumTexts<RecurringConfirmationMode, 2> recurringConfirmationModeNames{{
    {RecurringConfirmationMode::requireConfirmation, "requireConfirmation"},
    {RecurringConfirmationMode::automatic, "automatic"},
}};

constexpr EnumTexts<RecurringAmountMode, 2> recurringAmountModeNames{{
    {RecurringAmountMode::fixed, "fixed"},
    {RecurringAmountMode::variable, "variable"},
}};

constexpr EnumTexts<RecurringServicePeriodRule, 3> recurringServicePeriodRuleNames{{
    {RecurringServicePeriodRule::none, "none"},
    {RecurringServicePeriodRule::dueMonth, "dueMonth"},
    {RecurringServicePeriodRule::previousMonth, "previousMonth"},
}};

constexpr EnumTexts<RecurringOccurrenceStatus, 5> recurringOccurrenceStatusNames{{
    {RecurringOccurrenceStatus::pendingConfirmation, "pendingConfirmation"},
    {RecurringOccurrenceStatus::confirmed, "confirmed"},
    {RecurringOccurrenceStatus::skipped, "skipped"},
    {RecurringOccurrenceStatus::cancelled, "cancelled"},
    {RecurringOccurrenceStatus::blockedReview, "blockedReview"},
}};

constexpr EnumTexts<OccurrenceConfirmationAuthorization, 1> occurrenceConfirmationAuthorizationNames{{
    {OccurrenceConfirmationAuthorization::templatePolicy, "templatePolicy"},
}};

}  // namespace

QString enumName(RecurringCadence value) {
    return enumText(recurringCadenceNames, value);
}

QString diagnosticText(RecurringCadence value) {
    return QStringLiteral("RecurringCadence.") + enumName(value);
}

std::optional<RecurringCadence> recurringCadenceFromName(QStringView name) {
    return enumFromText(recurringCadenceNames, name);
}

QString enumName(RecurringConfirmationMode value) {
    return enumText(recurringConfirmationModeNames, value);
}

QString diagnosticText(RecurringConfirmationMode value) {
    return QStringLiteral("RecurringConfirmationMode.") + enumName(value);
}

std::optional<RecurringConfirmationMode> recurringConfirmationModeFromName(QStringView name) {
    return enumFromText(recurringConfirmationModeNames, name);
}

QString enumName(RecurringAmountMode value) {
    return enumText(recurringAmountModeNames, value);
}

QString diagnosticText(RecurringAmountMode value) {
    return QStringLiteral("RecurringAmountMode.") + enumName(value);
}

std::optional<RecurringAmountMode> recurringAmountModeFromName(QStringView name) {
    return enumFromText(recurringAmountModeNames, name);
}

QString enumName(RecurringServicePeriodRule value) {
    return enumText(recurringServicePeriodRuleNames, value);
}

QString diagnosticText(RecurringServicePeriodRule value) {
    return QStringLiteral("RecurringServicePeriodRule.") + enumName(value);
}

std::optional<RecurringServicePeriodRule> recurringServicePeriodRuleFromName(QStringView name) {
    return enumFromText(recurringServicePeriodRuleNames, name);
}

QString enumName(RecurringOccurrenceStatus value) {
    return enumText(recurringOccurrenceStatusNames, value);
}

QString diagnosticText(RecurringOccurrenceStatus value) {
    return QStringLiteral("RecurringOccurrenceStatus.") + enumName(value);
}

std::optional<RecurringOccurrenceStatus> recurringOccurrenceStatusFromName(QStringView name) {
    return enumFromText(recurringOccurrenceStatusNames, name);
}

QString enumName(OccurrenceConfirmationAuthorization value) {
    return enumText(occurrenceConfirmationAuthorizationNames, value);
}

QString diagnosticText(OccurrenceConfirmationAuthorization value) {
    return QStringLiteral("OccurrenceConfirmationAuthorization.") + enumName(value);
}

std::optional<OccurrenceConfirmationAuthorization> occurrenceConfirmationAuthorizationFromName(QStringView name) {
    return enumFromText(occurrenceConfirmationAuthorizationNames, name);
}

}  // namespace corvel::domain
