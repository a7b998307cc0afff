#include "corvel_domain/counterparties/counterparty_enums.h"

#include "corvel_domain/core/enum_names.h"

namespace corvel::domain {

namespace {

constexpr EnumTexts<CounterpartyKind, 4> counterpartyKindStored{{
    {CounterpartyKind::vendor, "vendor"},
    {CounterpartyKind::supplier, "supplier"},
    {CounterpartyKind::utilityProvider, "utility_provider"},
    {CounterpartyKind::mortgageLender, "mortgage_lender"},
}};

constexpr EnumTexts<CounterpartyKind, 4> counterpartyKindNames{{
    {CounterpartyKind::vendor, "vendor"},
    {CounterpartyKind::supplier, "supplier"},
    {CounterpartyKind::utilityProvider, "utilityProvider"},
    {CounterpartyKind::mortgageLender, "mortgageLender"},
}};

constexpr EnumTexts<CounterpartyApplicabilityKind, 4> counterpartyApplicabilityKindStored{{
    {CounterpartyApplicabilityKind::allProperties, "all_properties"},
    {CounterpartyApplicabilityKind::property, "property"},
    {CounterpartyApplicabilityKind::propertyGroup, "property_group"},
    {CounterpartyApplicabilityKind::selectedProperties, "selected_properties"},
}};

constexpr EnumTexts<CounterpartyApplicabilityKind, 4> counterpartyApplicabilityKindNames{{
    {CounterpartyApplicabilityKind::allProperties, "allProperties"},
    {CounterpartyApplicabilityKind::property, "property"},
    {CounterpartyApplicabilityKind::propertyGroup, "propertyGroup"},
    {CounterpartyApplicabilityKind::selectedProperties, "selectedProperties"},
}};

constexpr EnumTexts<CounterpartyOwnerKind, 4> counterpartyOwnerKindStored{{
    {CounterpartyOwnerKind::expense, "expense"},
    {CounterpartyOwnerKind::recurringTemplate, "recurring_template"},
    {CounterpartyOwnerKind::recurringOccurrence, "recurring_occurrence"},
    {CounterpartyOwnerKind::documentConfirmation, "document_confirmation"},
}};

constexpr EnumTexts<CounterpartyOwnerKind, 4> counterpartyOwnerKindNames{{
    {CounterpartyOwnerKind::expense, "expense"},
    {CounterpartyOwnerKind::recurringTemplate, "recurringTemplate"},
    {CounterpartyOwnerKind::recurringOccurrence, "recurringOccurrence"},
    {CounterpartyOwnerKind::documentConfirmation, "documentConfirmation"},
}};

constexpr EnumTexts<CounterpartyDecision, 2> counterpartyDecisionStored{{
    {CounterpartyDecision::directory, "directory"},
    {CounterpartyDecision::manual, "manual"},
}};

constexpr EnumTexts<CounterpartyReferenceMatchBasis, 5> counterpartyReferenceMatchBasisStored{{
    {CounterpartyReferenceMatchBasis::canonicalExact, "canonical_exact"},
    {CounterpartyReferenceMatchBasis::approvedAliasExact, "approved_alias_exact"},
    {CounterpartyReferenceMatchBasis::userSelected, "user_selected"},
    {CounterpartyReferenceMatchBasis::manual, "manual"},
    {CounterpartyReferenceMatchBasis::none, "none"},
}};

constexpr EnumTexts<CounterpartyReferenceMatchBasis, 5> counterpartyReferenceMatchBasisNames{{
    {CounterpartyReferenceMatchBasis::canonicalExact, "canonicalExact"},
    {CounterpartyReferenceMatchBasis::approvedAliasExact, "approvedAliasExact"},
    {CounterpartyReferenceMatchBasis::userSelected, "userSelected"},
    {CounterpartyReferenceMatchBasis::manual, "manual"},
    {CounterpartyReferenceMatchBasis::none, "none"},
}};

constexpr EnumTexts<CounterpartyRelatedKind, 4> counterpartyRelatedKindStored{{
    {CounterpartyRelatedKind::expense, "expense"},
    {CounterpartyRelatedKind::mortgage, "mortgage"},
    {CounterpartyRelatedKind::document, "document"},
    {CounterpartyRelatedKind::recurring, "recurring"},
}};

constexpr EnumTexts<CounterpartyMatchState, 6> counterpartyMatchStateStored{{
    {CounterpartyMatchState::matched, "matched"},
    {CounterpartyMatchState::ambiguous, "ambiguous"},
    {CounterpartyMatchState::archived, "archived"},
    {CounterpartyMatchState::wrongTypeOrCategory, "wrongTypeOrCategory"},
    {CounterpartyMatchState::outOfScope, "outOfScope"},
    {CounterpartyMatchState::unmatched, "unmatched"},
}};

constexpr EnumTexts<CounterpartyMatchBasis, 2> counterpartyMatchBasisStored{{
    {CounterpartyMatchBasis::canonicalExact, "canonicalExact"},
    {CounterpartyMatchBasis::approvedAliasExact, "approvedAliasExact"},
}};

}  // namespace

QString storedName(CounterpartyKind value) {
    return enumText(counterpartyKindStored, value);
}

QString diagnosticText(CounterpartyKind value) {
    return QStringLiteral("CounterpartyKind.") + enumText(counterpartyKindNames, value);
}

std::optional<CounterpartyKind> counterpartyKindFromStoredName(QStringView text) {
    return enumFromText(counterpartyKindStored, text);
}

QString storedName(CounterpartyApplicabilityKind value) {
    return enumText(counterpartyApplicabilityKindStored, value);
}

QString diagnosticText(CounterpartyApplicabilityKind value) {
    return QStringLiteral("CounterpartyApplicabilityKind.") + enumText(counterpartyApplicabilityKindNames, value);
}

std::optional<CounterpartyApplicabilityKind> counterpartyApplicabilityKindFromStoredName(QStringView text) {
    return enumFromText(counterpartyApplicabilityKindStored, text);
}

QString storedName(CounterpartyOwnerKind value) {
    return enumText(counterpartyOwnerKindStored, value);
}

QString diagnosticText(CounterpartyOwnerKind value) {
    return QStringLiteral("CounterpartyOwnerKind.") + enumText(counterpartyOwnerKindNames, value);
}

std::optional<CounterpartyOwnerKind> counterpartyOwnerKindFromStoredName(QStringView text) {
    return enumFromText(counterpartyOwnerKindStored, text);
}

QString storedName(CounterpartyDecision value) {
    return enumText(counterpartyDecisionStored, value);
}

QString diagnosticText(CounterpartyDecision value) {
    return QStringLiteral("CounterpartyDecision.") + enumText(counterpartyDecisionStored, value);
}

std::optional<CounterpartyDecision> counterpartyDecisionFromStoredName(QStringView text) {
    return enumFromText(counterpartyDecisionStored, text);
}

QString storedName(CounterpartyReferenceMatchBasis value) {
    return enumText(counterpartyReferenceMatchBasisStored, value);
}

QString diagnosticText(CounterpartyReferenceMatchBasis value) {
    return QStringLiteral("CounterpartyReferenceMatchBasis.") + enumText(counterpartyReferenceMatchBasisNames, value);
}

std::optional<CounterpartyReferenceMatchBasis> counterpartyReferenceMatchBasisFromStoredName(QStringView text) {
    return enumFromText(counterpartyReferenceMatchBasisStored, text);
}

QString storedName(CounterpartyRelatedKind value) {
    return enumText(counterpartyRelatedKindStored, value);
}

QString diagnosticText(CounterpartyRelatedKind value) {
    return QStringLiteral("CounterpartyRelatedKind.") + enumText(counterpartyRelatedKindStored, value);
}

std::optional<CounterpartyRelatedKind> counterpartyRelatedKindFromStoredName(QStringView text) {
    return enumFromText(counterpartyRelatedKindStored, text);
}

QString storedName(CounterpartyMatchState value) {
    return enumText(counterpartyMatchStateStored, value);
}

QString diagnosticText(CounterpartyMatchState value) {
    return QStringLiteral("CounterpartyMatchState.") + enumText(counterpartyMatchStateStored, value);
}

std::optional<CounterpartyMatchState> counterpartyMatchStateFromStoredName(QStringView text) {
    return enumFromText(counterpartyMatchStateStored, text);
}

QString storedName(CounterpartyMatchBasis value) {
    return enumText(counterpartyMatchBasisStored, value);
}

QString diagnosticText(CounterpartyMatchBasis value) {
    return QStringLiteral("CounterpartyMatchBasis.") + enumText(counterpartyMatchBasisStored, value);
}

std::optional<CounterpartyMatchBasis> counterpartyMatchBasisFromStoredName(QStringView text) {
    return enumFromText(counterpartyMatchBasisStored, text);
}

bool sameContactKind(CounterpartyKind kind, CounterpartyKind other) {
    const auto folded = [](CounterpartyKind value) {
        return value == CounterpartyKind::supplier ? CounterpartyKind::vendor : value;
    };
    return folded(kind) == folded(other);
}

}  // namespace corvel::domain
