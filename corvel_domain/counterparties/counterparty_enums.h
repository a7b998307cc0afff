#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace corvel::domain {

// storedName is the text of the directory tables (the value name where no other is given);
// diagnosticText is "Enumeration.value".
enum class CounterpartyKind { vendor, supplier, utilityProvider, mortgageLender };
enum class CounterpartyApplicabilityKind { allProperties, property, propertyGroup, selectedProperties };
enum class CounterpartyOwnerKind { expense, recurringTemplate, recurringOccurrence, documentConfirmation };
enum class CounterpartyDecision { directory, manual };
enum class CounterpartyReferenceMatchBasis { canonicalExact, approvedAliasExact, userSelected, manual, none };
enum class CounterpartyRelatedKind { expense, mortgage, document, recurring };
enum class CounterpartyMatchState { matched, ambiguous, archived, wrongTypeOrCategory, outOfScope, unmatched };
enum class CounterpartyMatchBasis { canonicalExact, approvedAliasExact };

QString storedName(CounterpartyKind value);
QString diagnosticText(CounterpartyKind value);
std::optional<CounterpartyKind> counterpartyKindFromStoredName(QStringView text);

QString storedName(CounterpartyApplicabilityKind value);
QString diagnosticText(CounterpartyApplicabilityKind value);
std::optional<CounterpartyApplicabilityKind> counterpartyApplicabilityKindFromStoredName(QStringView text);

QString storedName(CounterpartyOwnerKind value);
QString diagnosticText(CounterpartyOwnerKind value);
std::optional<CounterpartyOwnerKind> counterpartyOwnerKindFromStoredName(QStringView text);

QString storedName(CounterpartyDecision value);
QString diagnosticText(CounterpartyDecision value);
std::optional<CounterpartyDecision> counterpartyDecisionFromStoredName(QStringView text);

QString storedName(CounterpartyReferenceMatchBasis value);
QString diagnosticText(CounterpartyReferenceMatchBasis value);
std::optional<CounterpartyReferenceMatchBasis> counterpartyReferenceMatchBasisFromStoredName(QStringView text);

QString storedName(CounterpartyRelatedKind value);
QString diagnosticText(CounterpartyRelatedKind value);
std::optional<CounterpartyRelatedKind> counterpartyRelatedKindFromStoredName(QStringView text);

QString storedName(CounterpartyMatchState value);
QString diagnosticText(CounterpartyMatchState value);
std::optional<CounterpartyMatchState> counterpartyMatchStateFromStoredName(QStringView text);

QString storedName(CounterpartyMatchBasis value);
QString diagnosticText(CounterpartyMatchBasis value);
std::optional<CounterpartyMatchBasis> counterpartyMatchBasisFromStoredName(QStringView text);

// Equal kinds, counting a supplier as a vendor.
bool sameContactKind(CounterpartyKind kind, CounterpartyKind other);
// The same test bound to the first kind.
inline auto sameContactKind(CounterpartyKind kind) {
    return [kind](CounterpartyKind other) { return sameContactKind(kind, other); };
}

}  // namespace corvel::domain
