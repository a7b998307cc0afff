#pragma once

#include "corvel_base/text/enum_text.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace corvel::domain {

// The enumeration text is the text of the directory tables (the value name where no other is
// given).
enum class CounterpartyKind { vendor, supplier, utilityProvider, mortgageLender };
enum class CounterpartyApplicabilityKind { allProperties, property, propertyGroup, selectedProperties };
enum class CounterpartyOwnerKind { expense, recurringTemplate, recurringOccurrence, documentConfirmation };
enum class CounterpartyDecision { directory, manual };
enum class CounterpartyReferenceMatchBasis { canonicalExact, approvedAliasExact, userSelected, manual, none };
enum class CounterpartyRelatedKind { expense, mortgage, document, recurring };
enum class CounterpartyMatchState { matched, ambiguous, archived, wrongTypeOrCategory, outOfScope, unmatched };
enum class CounterpartyMatchBasis { canonicalExact, approvedAliasExact };

std::optional<CounterpartyKind> counterpartyKindFromStoredName(QStringView text);

std::optional<CounterpartyApplicabilityKind> counterpartyApplicabilityKindFromStoredName(QStringView text);

std::optional<CounterpartyOwnerKind> counterpartyOwnerKindFromStoredName(QStringView text);

std::optional<CounterpartyDecision> counterpartyDecisionFromStoredName(QStringView text);

std::optional<CounterpartyReferenceMatchBasis> counterpartyReferenceMatchBasisFromStoredName(QStringView text);

std::optional<CounterpartyRelatedKind> counterpartyRelatedKindFromStoredName(QStringView text);

std::optional<CounterpartyMatchState> counterpartyMatchStateFromStoredName(QStringView text);

std::optional<CounterpartyMatchBasis> counterpartyMatchBasisFromStoredName(QStringView text);

// Equal kinds, counting a supplier as a vendor.
bool sameContactKind(CounterpartyKind kind, CounterpartyKind other);
// The same test bound to the first kind.
inline auto sameContactKind(CounterpartyKind kind) {
    return [kind](CounterpartyKind other) { return sameContactKind(kind, other); };
}

base::EnumTextTable enumTextTable(CounterpartyKind);
base::EnumTextTable enumTextTable(CounterpartyApplicabilityKind);
base::EnumTextTable enumTextTable(CounterpartyOwnerKind);
base::EnumTextTable enumTextTable(CounterpartyDecision);
base::EnumTextTable enumTextTable(CounterpartyReferenceMatchBasis);
base::EnumTextTable enumTextTable(CounterpartyRelatedKind);
base::EnumTextTable enumTextTable(CounterpartyMatchState);
base::EnumTextTable enumTextTable(CounterpartyMatchBasis);

}  // namespace corvel::domain
