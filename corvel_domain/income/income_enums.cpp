#include "corvel_domain/income/income_enums.h"

#include "corvel_domain/core/enum_names.h"

namespace corvel::domain {

namespace {

constexpr EnumTexts<StayLifecycleKind, 5> stayLifecycleKindNames{{
    {StayLifecycleKind::booked, "booked"},
    {StayLifecycleKind::completed, "completed"},
    {StayLifecycleKind::cancelled, "cancelled"},
    {StayLifecycleKind::noShow, "noShow"},
    {StayLifecycleKind::reviewRequired, "reviewRequired"},
}};

constexpr EnumTexts<StayLifecycleKind, 5> stayLifecycleKindStored{{
    {StayLifecycleKind::booked, "booked"},
    {StayLifecycleKind::completed, "completed"},
    {StayLifecycleKind::cancelled, "cancelled"},
    {StayLifecycleKind::noShow, "no_show"},
    {StayLifecycleKind::reviewRequired, "review_required"},
}};

constexpr EnumTexts<ManualIncomeSourceSubtype, 8> manualIncomeSourceSubtypeNames{{
    {ManualIncomeSourceSubtype::directBooking, "directBooking"},
    {ManualIncomeSourceSubtype::airbnbManual, "airbnbManual"},
    {ManualIncomeSourceSubtype::vrboManual, "vrboManual"},
    {ManualIncomeSourceSubtype::bookingComManual, "bookingComManual"},
    {ManualIncomeSourceSubtype::otherPlatformManual, "otherPlatformManual"},
    {ManualIncomeSourceSubtype::bankOrStatementManual, "bankOrStatementManual"},
    {ManualIncomeSourceSubtype::cashOrOtherManual, "cashOrOtherManual"},
    {ManualIncomeSourceSubtype::adjustment, "adjustment"},
}};

constexpr EnumTexts<ManualIncomeSourceSubtype, 8> manualIncomeSourceSubtypeStored{{
    {ManualIncomeSourceSubtype::directBooking, "direct_booking"},
    {ManualIncomeSourceSubtype::airbnbManual, "airbnb_manual"},
    {ManualIncomeSourceSubtype::vrboManual, "vrbo_manual"},
    {ManualIncomeSourceSubtype::bookingComManual, "booking_com_manual"},
    {ManualIncomeSourceSubtype::otherPlatformManual, "other_platform_manual"},
    {ManualIncomeSourceSubtype::bankOrStatementManual, "bank_or_statement_manual"},
    {ManualIncomeSourceSubtype::cashOrOtherManual, "cash_or_other_manual"},
    {ManualIncomeSourceSubtype::adjustment, "adjustment"},
}};

constexpr EnumTexts<IncomeComponentKind, 5> incomeComponentKindNames{{
    {IncomeComponentKind::accommodation, "accommodation"},
    {IncomeComponentKind::cleaningFee, "cleaningFee"},
    {IncomeComponentKind::tax, "tax"},
    {IncomeComponentKind::platformFee, "platformFee"},
    {IncomeComponentKind::other, "other"},
}};

constexpr EnumTexts<IncomeEntryKind, 3> incomeEntryKindNames{{
    {IncomeEntryKind::standard, "standard"},
    {IncomeEntryKind::adjustment, "adjustment"},
    {IncomeEntryKind::refund, "refund"},
}};

constexpr EnumTexts<RecordSourceKind, 3> recordSourceKindNames{{
    {RecordSourceKind::manual, "manual"},
    {RecordSourceKind::import, "import"},
    {RecordSourceKind::platform, "platform"},
}};

constexpr EnumTexts<ReviewState, 3> reviewStateNames{{
    {ReviewState::pending, "pending"},
    {ReviewState::confirmed, "confirmed"},
    {ReviewState::rejected, "rejected"},
}};

constexpr EnumTexts<NightlyBreakdownState, 2> nightlyBreakdownStateNames{{
    {NightlyBreakdownState::incomplete, "incomplete"},
    {NightlyBreakdownState::complete, "complete"},
}};

constexpr EnumTexts<NightlyProvenanceState, 4> nightlyProvenanceStateNames{{
    {NightlyProvenanceState::sourceProvidedExact, "sourceProvidedExact"},
    {NightlyProvenanceState::userConfirmedExact, "userConfirmedExact"},
    {NightlyProvenanceState::deterministicallyDerived, "deterministicallyDerived"},
    {NightlyProvenanceState::incompleteUnavailable, "incompleteUnavailable"},
}};

constexpr EnumTexts<IncomeDuplicateDecision, 3> incomeDuplicateDecisionNames{{
    {IncomeDuplicateDecision::continueEditing, "continueEditing"},
    {IncomeDuplicateDecision::discard, "discard"},
    {IncomeDuplicateDecision::saveAnyway, "saveAnyway"},
}};

constexpr EnumTexts<IncomeEditNightlyResolution, 2> incomeEditNightlyResolutionNames{{
    {IncomeEditNightlyResolution::notRequired, "notRequired"},
    {IncomeEditNightlyResolution::markIncomplete, "markIncomplete"},
}};

constexpr EnumTexts<IncomeGroupLifecycleOperation, 3> incomeGroupLifecycleOperationNames{{
    {IncomeGroupLifecycleOperation::archive, "archive"},
    {IncomeGroupLifecycleOperation::restore, "restore"},
    {IncomeGroupLifecycleOperation::hardDelete, "hardDelete"},
}};

}  // namespace

QString valueName(StayLifecycleKind value) {
    return enumText(stayLifecycleKindNames, value);
}

QString diagnosticText(StayLifecycleKind value) {
    return QStringLiteral("StayLifecycleKind.") + valueName(value);
}

QString storedName(StayLifecycleKind value) {
    return enumText(stayLifecycleKindStored, value);
}

std::optional<StayLifecycleKind> stayLifecycleKindFromStoredName(QStringView text) {
    return enumFromText(stayLifecycleKindStored, text);
}

QString valueName(ManualIncomeSourceSubtype value) {
    return enumText(manualIncomeSourceSubtypeNames, value);
}

QString diagnosticText(ManualIncomeSourceSubtype value) {
    return QStringLiteral("ManualIncomeSourceSubtype.") + valueName(value);
}

QString storedName(ManualIncomeSourceSubtype value) {
    return enumText(manualIncomeSourceSubtypeStored, value);
}

std::optional<ManualIncomeSourceSubtype> manualIncomeSourceSubtypeFromStoredName(QStringView text) {
    return enumFromText(manualIncomeSourceSubtypeStored, text);
}

QString valueName(IncomeComponentKind value) {
    return enumText(incomeComponentKindNames, value);
}

QString diagnosticText(IncomeComponentKind value) {
    return QStringLiteral("IncomeComponentKind.") + valueName(value);
}

QString storedName(IncomeComponentKind value) {
    return enumText(incomeComponentKindNames, value);
}

std::optional<IncomeComponentKind> incomeComponentKindFromStoredName(QStringView text) {
    return enumFromText(incomeComponentKindNames, text);
}

QString valueName(IncomeEntryKind value) {
    return enumText(incomeEntryKindNames, value);
}

QString diagnosticText(IncomeEntryKind value) {
    return QStringLiteral("IncomeEntryKind.") + valueName(value);
}

QString storedName(IncomeEntryKind value) {
    return enumText(incomeEntryKindNames, value);
}

std::optional<IncomeEntryKind> incomeEntryKindFromStoredName(QStringView text) {
    return enumFromText(incomeEntryKindNames, text);
}

QString valueName(RecordSourceKind value) {
    return enumText(recordSourceKindNames, value);
}

QString diagnosticText(RecordSourceKind value) {
    return QStringLiteral("RecordSourceKind.") + valueName(value);
}

QString storedName(RecordSourceKind value) {
    return enumText(recordSourceKindNames, value);
}

std::optional<RecordSourceKind> recordSourceKindFromStoredName(QStringView text) {
    return enumFromText(recordSourceKindNames, text);
}

QString valueName(ReviewState value) {
    return enumText(reviewStateNames, value);
}

QString diagnosticText(ReviewState value) {
    return QStringLiteral("ReviewState.") + valueName(value);
}

QString storedName(ReviewState value) {
    return enumText(reviewStateNames, value);
}

std::optional<ReviewState> reviewStateFromStoredName(QStringView text) {
    return enumFromText(reviewStateNames, text);
}

QString valueName(NightlyBreakdownState value) {
    return enumText(nightlyBreakdownStateNames, value);
}

QString diagnosticText(NightlyBreakdownState value) {
    return QStringLiteral("NightlyBreakdownState.") + valueName(value);
}

QString storedName(NightlyBreakdownState value) {
    return enumText(nightlyBreakdownStateNames, value);
}

std::optional<NightlyBreakdownState> nightlyBreakdownStateFromStoredName(QStringView text) {
    return enumFromText(nightlyBreakdownStateNames, text);
}

QString valueName(NightlyProvenanceState value) {
    return enumText(nightlyProvenanceStateNames, value);
}

QString diagnosticText(NightlyProvenanceState value) {
    return QStringLiteral("NightlyProvenanceState.") + valueName(value);
}

QString storedName(NightlyProvenanceState value) {
    return enumText(nightlyProvenanceStateNames, value);
}

std::optional<NightlyProvenanceState> nightlyProvenanceStateFromStoredName(QStringView text) {
    return enumFromText(nightlyProvenanceStateNames, text);
}

QString valueName(IncomeDuplicateDecision value) {
    return enumText(incomeDuplicateDecisionNames, value);
}

QString diagnosticText(IncomeDuplicateDecision value) {
    return QStringLiteral("IncomeDuplicateDecision.") + valueName(value);
}

QString valueName(IncomeEditNightlyResolution value) {
    return enumText(incomeEditNightlyResolutionNames, value);
}

QString diagnosticText(IncomeEditNightlyResolution value) {
    return QStringLiteral("IncomeEditNightlyResolution.") + valueName(value);
}

QString storedName(IncomeEditNightlyResolution value) {
    return enumText(incomeEditNightlyResolutionNames, value);
}

std::optional<IncomeEditNightlyResolution> incomeEditNightlyResolutionFromStoredName(QStringView text) {
    return enumFromText(incomeEditNightlyResolutionNames, text);
}

QString valueName(IncomeGroupLifecycleOperation value) {
    return enumText(incomeGroupLifecycleOperationNames, value);
}

QString diagnosticText(IncomeGroupLifecycleOperation value) {
    return QStringLiteral("IncomeGroupLifecycleOperation.") + valueName(value);
}

QString storedName(IncomeGroupLifecycleOperation value) {
    return enumText(incomeGroupLifecycleOperationNames, value);
}

std::optional<IncomeGroupLifecycleOperation> incomeGroupLifecycleOperationFromStoredName(QStringView text) {
    return enumFromText(incomeGroupLifecycleOperationNames, text);
}

}  // namespace corvel::domain
