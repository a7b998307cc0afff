#include "corvel_domain/income/income_enums.h"

#include "corvel_base/text/enum_text.h"

namespace corvel::domain {

namespace {

constexpr base::EnumTextEntry stayLifecycleKindStored[]{
    {StayLifecycleKind::booked, "booked"},
    {StayLifecycleKind::completed, "completed"},
    {StayLifecycleKind::cancelled, "cancelled"},
    {StayLifecycleKind::noShow, "no_show", "noShow"},
    {StayLifecycleKind::reviewRequired, "review_required", "reviewRequired"},
};

constexpr base::EnumTextEntry manualIncomeSourceSubtypeStored[]{
    {ManualIncomeSourceSubtype::directBooking, "direct_booking", "directBooking"},
    {ManualIncomeSourceSubtype::airbnbManual, "airbnb_manual", "airbnbManual"},
    {ManualIncomeSourceSubtype::vrboManual, "vrbo_manual", "vrboManual"},
    {ManualIncomeSourceSubtype::bookingComManual, "booking_com_manual", "bookingComManual"},
    {ManualIncomeSourceSubtype::otherPlatformManual, "other_platform_manual",
     "otherPlatformManual"},
    {ManualIncomeSourceSubtype::bankOrStatementManual, "bank_or_statement_manual",
     "bankOrStatementManual"},
    {ManualIncomeSourceSubtype::cashOrOtherManual, "cash_or_other_manual", "cashOrOtherManual"},
    {ManualIncomeSourceSubtype::adjustment, "adjustment"},
};

constexpr base::EnumTextEntry incomeComponentKindNames[]{
    {IncomeComponentKind::accommodation, "accommodation"},
    {IncomeComponentKind::cleaningFee, "cleaningFee"},
    {IncomeComponentKind::tax, "tax"},
    {IncomeComponentKind::platformFee, "platformFee"},
    {IncomeComponentKind::other, "other"},
};

constexpr base::EnumTextEntry incomeEntryKindNames[]{
    {IncomeEntryKind::standard, "standard"},
    {IncomeEntryKind::adjustment, "adjustment"},
    {IncomeEntryKind::refund, "refund"},
};

constexpr base::EnumTextEntry recordSourceKindNames[]{
    {RecordSourceKind::manual, "manual"},
    {RecordSourceKind::import, "import"},
    {RecordSourceKind::platform, "platform"},
};

constexpr base::EnumTextEntry reviewStateNames[]{
    {ReviewState::pending, "pending"},
    {ReviewState::confirmed, "confirmed"},
    {ReviewState::rejected, "rejected"},
};

constexpr base::EnumTextEntry nightlyBreakdownStateNames[]{
    {NightlyBreakdownState::incomplete, "incomplete"},
    {NightlyBreakdownState::complete, "complete"},
};

constexpr base::EnumTextEntry nightlyProvenanceStateNames[]{
    {NightlyProvenanceState::sourceProvidedExact, "sourceProvidedExact"},
    {NightlyProvenanceState::userConfirmedExact, "userConfirmedExact"},
    {NightlyProvenanceState::deterministicallyDerived, "deterministicallyDerived"},
    {NightlyProvenanceState::incompleteUnavailable, "incompleteUnavailable"},
};

constexpr base::EnumTextEntry incomeDuplicateDecisionNames[]{
    {IncomeDuplicateDecision::continueEditing, "continueEditing"},
    {IncomeDuplicateDecision::discard, "discard"},
    {IncomeDuplicateDecision::saveAnyway, "saveAnyway"},
};

constexpr base::EnumTextEntry incomeEditNightlyResolutionNames[]{
    {IncomeEditNightlyResolution::notRequired, "notRequired"},
    {IncomeEditNightlyResolution::markIncomplete, "markIncomplete"},
};

constexpr base::EnumTextEntry incomeGroupLifecycleOperationNames[]{
    {IncomeGroupLifecycleOperation::archive, "archive"},
    {IncomeGroupLifecycleOperation::restore, "restore"},
    {IncomeGroupLifecycleOperation::hardDelete, "hardDelete"},
};

}  // namespace

base::EnumTextTable enumTextTable(StayLifecycleKind) {
    return {"StayLifecycleKind", stayLifecycleKindStored};
}

base::EnumTextTable enumTextTable(ManualIncomeSourceSubtype) {
    return {"ManualIncomeSourceSubtype", manualIncomeSourceSubtypeStored};
}

base::EnumTextTable enumTextTable(IncomeComponentKind) {
    return {"IncomeComponentKind", incomeComponentKindNames};
}

base::EnumTextTable enumTextTable(IncomeEntryKind) {
    return {"IncomeEntryKind", incomeEntryKindNames};
}

base::EnumTextTable enumTextTable(RecordSourceKind) {
    return {"RecordSourceKind", recordSourceKindNames};
}

base::EnumTextTable enumTextTable(ReviewState) {
    return {"ReviewState", reviewStateNames};
}

base::EnumTextTable enumTextTable(NightlyBreakdownState) {
    return {"NightlyBreakdownState", nightlyBreakdownStateNames};
}

base::EnumTextTable enumTextTable(NightlyProvenanceState) {
    return {"NightlyProvenanceState", nightlyProvenanceStateNames};
}

base::EnumTextTable enumTextTable(IncomeDuplicateDecision) {
    return {"IncomeDuplicateDecision", incomeDuplicateDecisionNames};
}

base::EnumTextTable enumTextTable(IncomeEditNightlyResolution) {
    return {"IncomeEditNightlyResolution", incomeEditNightlyResolutionNames};
}

base::EnumTextTable enumTextTable(IncomeGroupLifecycleOperation) {
    return {"IncomeGroupLifecycleOperation", incomeGroupLifecycleOperationNames};
}

std::optional<StayLifecycleKind> stayLifecycleKindFromStoredName(QStringView text) {
    return base::parseEnumText<StayLifecycleKind>(text);
}

std::optional<ManualIncomeSourceSubtype> manualIncomeSourceSubtypeFromStoredName(QStringView text) {
    return base::parseEnumText<ManualIncomeSourceSubtype>(text);
}

std::optional<IncomeComponentKind> incomeComponentKindFromStoredName(QStringView text) {
    return base::parseEnumText<IncomeComponentKind>(text);
}

std::optional<IncomeEntryKind> incomeEntryKindFromStoredName(QStringView text) {
    return base::parseEnumText<IncomeEntryKind>(text);
}

std::optional<RecordSourceKind> recordSourceKindFromStoredName(QStringView text) {
    return base::parseEnumText<RecordSourceKind>(text);
}

std::optional<ReviewState> reviewStateFromStoredName(QStringView text) {
    return base::parseEnumText<ReviewState>(text);
}

std::optional<NightlyBreakdownState> nightlyBreakdownStateFromStoredName(QStringView text) {
    return base::parseEnumText<NightlyBreakdownState>(text);
}

std::optional<NightlyProvenanceState> nightlyProvenanceStateFromStoredName(QStringView text) {
    return base::parseEnumText<NightlyProvenanceState>(text);
}

std::optional<IncomeEditNightlyResolution> incomeEditNightlyResolutionFromStoredName(QStringView text) {
    return base::parseEnumText<IncomeEditNightlyResolution>(text);
}

std::optional<IncomeGroupLifecycleOperation> incomeGroupLifecycleOperationFromStoredName(QStringView text) {
    return base::parseEnumText<IncomeGroupLifecycleOperation>(text);
}

}  // namespace corvel::domain
