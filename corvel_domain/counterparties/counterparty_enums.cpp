#include "corvel_domain/counterparties/counterparty_enums.h"

#include "corvel_base/text/enum_text.h"

namespace corvel::domain {

namespace {

constexpr base::EnumTextEntry counterpartyKindStored[]{
    {CounterpartyKind::vendor, "vendor"},
    {CounterpartyKind::supplier, "supplier"},
    {CounterpartyKind::utilityProvider, "utility_provider", "utilityProvider"},
    {CounterpartyKind::mortgageLender, "mortgage_lender", "mortgageLender"},
};

constexpr base::EnumTextEntry counterpartyApplicabilityKindStored[]{
    {CounterpartyApplicabilityKind::allProperties, "all_properties", "allProperties"},
    {CounterpartyApplicabilityKind::property, "property"},
    {CounterpartyApplicabilityKind::propertyGroup, "property_group", "propertyGroup"},
    {CounterpartyApplicabilityKind::selectedProperties, "selected_properties",
     "selectedProperties"},
};

constexpr base::EnumTextEntry counterpartyOwnerKindStored[]{
    {CounterpartyOwnerKind::expense, "expense"},
    {CounterpartyOwnerKind::recurringTemplate, "recurring_template", "recurringTemplate"},
    {CounterpartyOwnerKind::recurringOccurrence, "recurring_occurrence", "recurringOccurrence"},
    {CounterpartyOwnerKind::documentConfirmation, "document_confirmation", "documentConfirmation"},
};

constexpr base::EnumTextEntry counterpartyDecisionStored[]{
    {CounterpartyDecision::directory, "directory"},
    {CounterpartyDecision::manual, "manual"},
};

constexpr base::EnumTextEntry counterpartyReferenceMatchBasisStored[]{
    {CounterpartyReferenceMatchBasis::canonicalExact, "canonical_exact", "canonicalExact"},
    {CounterpartyReferenceMatchBasis::approvedAliasExact, "approved_alias_exact",
     "approvedAliasExact"},
    {CounterpartyReferenceMatchBasis::userSelected, "user_selected", "userSelected"},
    {CounterpartyReferenceMatchBasis::manual, "manual"},
    {CounterpartyReferenceMatchBasis::none, "none"},
};

constexpr base::EnumTextEntry counterpartyRelatedKindStored[]{
    {CounterpartyRelatedKind::expense, "expense"},
    {CounterpartyRelatedKind::mortgage, "mortgage"},
    {CounterpartyRelatedKind::document, "document"},
    {CounterpartyRelatedKind::recurring, "recurring"},
};

constexpr base::EnumTextEntry counterpartyMatchStateStored[]{
    {CounterpartyMatchState::matched, "matched"},
    {CounterpartyMatchState::ambiguous, "ambiguous"},
    {CounterpartyMatchState::archived, "archived"},
    {CounterpartyMatchState::wrongTypeOrCategory, "wrongTypeOrCategory"},
    {CounterpartyMatchState::outOfScope, "outOfScope"},
    {CounterpartyMatchState::unmatched, "unmatched"},
};

constexpr base::EnumTextEntry counterpartyMatchBasisStored[]{
    {CounterpartyMatchBasis::canonicalExact, "canonicalExact"},
    {CounterpartyMatchBasis::approvedAliasExact, "approvedAliasExact"},
};

}  // namespace

base::EnumTextTable enumTextTable(CounterpartyKind) {
    return {"CounterpartyKind", counterpartyKindStored};
}

base::EnumTextTable enumTextTable(CounterpartyApplicabilityKind) {
    return {"CounterpartyApplicabilityKind", counterpartyApplicabilityKindStored};
}

base::EnumTextTable enumTextTable(CounterpartyOwnerKind) {
    return {"CounterpartyOwnerKind", counterpartyOwnerKindStored};
}

base::EnumTextTable enumTextTable(CounterpartyDecision) {
    return {"CounterpartyDecision", counterpartyDecisionStored};
}

base::EnumTextTable enumTextTable(CounterpartyReferenceMatchBasis) {
    return {"CounterpartyReferenceMatchBasis", counterpartyReferenceMatchBasisStored};
}

base::EnumTextTable enumTextTable(CounterpartyRelatedKind) {
    return {"CounterpartyRelatedKind", counterpartyRelatedKindStored};
}

base::EnumTextTable enumTextTable(CounterpartyMatchState) {
    return {"CounterpartyMatchState", counterpartyMatchStateStored};
}

base::EnumTextTable enumTextTable(CounterpartyMatchBasis) {
    return {"CounterpartyMatchBasis", counterpartyMatchBasisStored};
}

std::optional<CounterpartyKind> counterpartyKindFromStoredName(QStringView text) {
    return base::parseEnumText<CounterpartyKind>(text);
}

std::optional<CounterpartyApplicabilityKind> counterpartyApplicabilityKindFromStoredName(
    QStringView text) {
    return base::parseEnumText<CounterpartyApplicabilityKind>(text);
}

std::optional<CounterpartyOwnerKind> counterpartyOwnerKindFromStoredName(QStringView text) {
    return base::parseEnumText<CounterpartyOwnerKind>(text);
}

std::optional<CounterpartyDecision> counterpartyDecisionFromStoredName(QStringView text) {
    return base::parseEnumText<CounterpartyDecision>(text);
}

std::optional<CounterpartyReferenceMatchBasis> counterpartyReferenceMatchBasisFromStoredName(QStringView text) {
    return base::parseEnumText<CounterpartyReferenceMatchBasis>(text);
}

std::optional<CounterpartyRelatedKind> counterpartyRelatedKindFromStoredName(QStringView text) {
    return base::parseEnumText<CounterpartyRelatedKind>(text);
}

std::optional<CounterpartyMatchState> counterpartyMatchStateFromStoredName(QStringView text) {
    return base::parseEnumText<CounterpartyMatchState>(text);
}

std::optional<CounterpartyMatchBasis> counterpartyMatchBasisFromStoredName(QStringView text) {
    return base::parseEnumText<CounterpartyMatchBasis>(text);
}

bool sameContactKind(CounterpartyKind kind, CounterpartyKind other) {
    const auto folded = [](CounterpartyKind value) {
        return value == CounterpartyKind::supplier ? CounterpartyKind::vendor : value;
    };
    return folded(kind) == folded(other);
}

}  // namespace corvel::domain
