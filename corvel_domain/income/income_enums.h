#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace corvel::domain {

// Income enumerations. storedName is the text written to the database and the replica;
// diagnosticText is "Enumeration.value". The duplicate decision is an answer of the entry
// flow and is never stored.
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

QString diagnosticText(StayLifecycleKind value);
QString valueName(StayLifecycleKind value);
QString storedName(StayLifecycleKind value);
std::optional<StayLifecycleKind> stayLifecycleKindFromStoredName(QStringView text);

QString diagnosticText(ManualIncomeSourceSubtype value);
QString valueName(ManualIncomeSourceSubtype value);
QString storedName(ManualIncomeSourceSubtype value);
std::optional<ManualIncomeSourceSubtype> manualIncomeSourceSubtypeFromStoredName(QStringView text);

QString diagnosticText(IncomeComponentKind value);
QString valueName(IncomeComponentKind value);
QString storedName(IncomeComponentKind value);
std::optional<IncomeComponentKind> incomeComponentKindFromStoredName(QStringView text);

QString diagnosticText(IncomeEntryKind value);
QString valueName(IncomeEntryKind value);
QString storedName(IncomeEntryKind value);
std::optional<IncomeEntryKind> incomeEntryKindFromStoredName(QStringView text);

QString diagnosticText(RecordSourceKind value);
QString valueName(RecordSourceKind value);
QString storedName(RecordSourceKind value);
std::optional<RecordSourceKind> recordSourceKindFromStoredName(QStringView text);

QString diagnosticText(ReviewState value);
QString valueName(ReviewState value);
QString storedName(ReviewState value);
std::optional<ReviewState> reviewStateFromStoredName(QStringView text);

QString diagnosticText(NightlyBreakdownState value);
QString valueName(NightlyBreakdownState value);
QString storedName(NightlyBreakdownState value);
std::optional<NightlyBreakdownState> nightlyBreakdownStateFromStoredName(QStringView text);

QString diagnosticText(NightlyProvenanceState value);
QString valueName(NightlyProvenanceState value);
QString storedName(NightlyProvenanceState value);
std::optional<NightlyProvenanceState> nightlyProvenanceStateFromStoredName(QStringView text);

QString diagnosticText(IncomeDuplicateDecision value);
QString valueName(IncomeDuplicateDecision value);

QString diagnosticText(IncomeEditNightlyResolution value);
QString valueName(IncomeEditNightlyResolution value);
QString storedName(IncomeEditNightlyResolution value);
std::optional<IncomeEditNightlyResolution> incomeEditNightlyResolutionFromStoredName(QStringView text);

QString diagnosticText(IncomeGroupLifecycleOperation value);
QString valueName(IncomeGroupLifecycleOperation value);
QString storedName(IncomeGroupLifecycleOperation value);
std::optional<IncomeGroupLifecycleOperation> incomeGroupLifecycleOperationFromStoredName(QStringView text);

}  // namespace corvel::domain
