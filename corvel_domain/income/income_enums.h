#pragma once

#include "corvel_base/text/enum_text.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace corvel::domain {

// Income enumerations. The enumeration text is the text written to the database and the
// replica. The duplicate decision is an answer of the entry flow and is never stored.
enum class StayLifecycleKind { booked, completed, cancelled, noShow, reviewRequired };
enum class ManualIncomeSourceSubtype { directBooking, airbnbManual, vrboManual, bookingComManual, otherPlatformManual, bankOrStatementManual, cashOrOtherManual, adjustment };
enum class IncomeComponentKind { accommodation, cleaningFee, tax, platformFee, other };
enum class IncomeEntryKind { standard, adjustment, refund };
enum class RecordSourceKind { manual, import, platform };
enum class ReviewState { pending, confirmed, rejected };
enum class NightlyBreakdownState { incomplete, complete };
enum class NightlyProvenanceState { sourceProvidedExact, userConfirmedExact, deterministicallyDerived, incompleteUnavailable };
enum class IncomeDuplicateDecision { continueEditing, discard, saveAnyway };
enum class IncomeEditNightlyResolution { notRequired, markIncomplete };
enum class IncomeGroupLifecycleOperation { archive, restore, hardDelete };

std::optional<StayLifecycleKind> stayLifecycleKindFromStoredName(QStringView text);

std::optional<ManualIncomeSourceSubtype> manualIncomeSourceSubtypeFromStoredName(QStringView text);

std::optional<IncomeComponentKind> incomeComponentKindFromStoredName(QStringView text);

std::optional<IncomeEntryKind> incomeEntryKindFromStoredName(QStringView text);

std::optional<RecordSourceKind> recordSourceKindFromStoredName(QStringView text);

std::optional<ReviewState> reviewStateFromStoredName(QStringView text);

std::optional<NightlyBreakdownState> nightlyBreakdownStateFromStoredName(QStringView text);

std::optional<NightlyProvenanceState> nightlyProvenanceStateFromStoredName(QStringView text);

std::optional<IncomeEditNightlyResolution> incomeEditNightlyResolutionFromStoredName(QStringView text);

std::optional<IncomeGroupLifecycleOperation> incomeGroupLifecycleOperationFromStoredName(QStringView text);

base::EnumTextTable enumTextTable(StayLifecycleKind);
base::EnumTextTable enumTextTable(ManualIncomeSourceSubtype);
base::EnumTextTable enumTextTable(IncomeComponentKind);
base::EnumTextTable enumTextTable(IncomeEntryKind);
base::EnumTextTable enumTextTable(RecordSourceKind);
base::EnumTextTable enumTextTable(ReviewState);
base::EnumTextTable enumTextTable(NightlyBreakdownState);
base::EnumTextTable enumTextTable(NightlyProvenanceState);
base::EnumTextTable enumTextTable(IncomeDuplicateDecision);
base::EnumTextTable enumTextTable(IncomeEditNightlyResolution);
base::EnumTextTable enumTextTable(IncomeGroupLifecycleOperation);

}  // namespace corvel::domain
