#include "corvel_domain/recurring/recurring_enums.h"

#include "corvel_base/text/enum_text.h"

namespace corvel::domain {

namespace {

constexpr base::EnumTextEntry recurringCadenceNames[]{
    {RecurringCadence::monthly, "monthly"},
    {RecurringCadence::quarterly, "quarterly"},
    {RecurringCadence::annual, "annual"},
    {RecurringCadence::custom, "custom"},
};

constexpr base::EnumTextEntry recurringConfirmationModeNames[]{
    {RecurringConfirmationMode::requireConfirmation, "requireConfirmation"},
    {RecurringConfirmationMode::automatic, "automatic"},
};

constexpr base::EnumTextEntry recurringAmountModeNames[]{
    {RecurringAmountMode::fixed, "fixed"},
    {RecurringAmountMode::variable, "variable"},
};

constexpr base::EnumTextEntry recurringServicePeriodRuleNames[]{
    {RecurringServicePeriodRule::none, "none"},
    {RecurringServicePeriodRule::dueMonth, "dueMonth"},
    {RecurringServicePeriodRule::previousMonth, "previousMonth"},
};

constexpr base::EnumTextEntry recurringOccurrenceStatusNames[]{
    {RecurringOccurrenceStatus::pendingConfirmation, "pendingConfirmation"},
    {RecurringOccurrenceStatus::confirmed, "confirmed"},
    {RecurringOccurrenceStatus::skipped, "skipped"},
    {RecurringOccurrenceStatus::cancelled, "cancelled"},
    {RecurringOccurrenceStatus::blockedReview, "blockedReview"},
};

constexpr base::EnumTextEntry occurrenceConfirmationAuthorizationNames[]{
    {OccurrenceConfirmationAuthorization::templatePolicy, "templatePolicy"},
};

}  // namespace

base::EnumTextTable enumTextTable(RecurringCadence) {
    return {"RecurringCadence", recurringCadenceNames};
}

base::EnumTextTable enumTextTable(RecurringConfirmationMode) {
    return {"RecurringConfirmationMode", recurringConfirmationModeNames};
}

base::EnumTextTable enumTextTable(RecurringAmountMode) {
    return {"RecurringAmountMode", recurringAmountModeNames};
}

base::EnumTextTable enumTextTable(RecurringServicePeriodRule) {
    return {"RecurringServicePeriodRule", recurringServicePeriodRuleNames};
}

base::EnumTextTable enumTextTable(RecurringOccurrenceStatus) {
    return {"RecurringOccurrenceStatus", recurringOccurrenceStatusNames};
}

base::EnumTextTable enumTextTable(OccurrenceConfirmationAuthorization) {
    return {"OccurrenceConfirmationAuthorization", occurrenceConfirmationAuthorizationNames};
}

std::optional<RecurringCadence> recurringCadenceFromName(QStringView name) {
    return base::parseEnumText<RecurringCadence>(name);
}

std::optional<RecurringConfirmationMode> recurringConfirmationModeFromName(QStringView name) {
    return base::parseEnumText<RecurringConfirmationMode>(name);
}

std::optional<RecurringAmountMode> recurringAmountModeFromName(QStringView name) {
    return base::parseEnumText<RecurringAmountMode>(name);
}

std::optional<RecurringServicePeriodRule> recurringServicePeriodRuleFromName(QStringView name) {
    return base::parseEnumText<RecurringServicePeriodRule>(name);
}

std::optional<RecurringOccurrenceStatus> recurringOccurrenceStatusFromName(QStringView name) {
    return base::parseEnumText<RecurringOccurrenceStatus>(name);
}

std::optional<OccurrenceConfirmationAuthorization> occurrenceConfirmationAuthorizationFromName(QStringView name) {
    return base::parseEnumText<OccurrenceConfirmationAuthorization>(name);
}

}  // namespace corvel::domain
