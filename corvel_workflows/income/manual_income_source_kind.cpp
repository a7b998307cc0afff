#include "corvel_workflows/income/manual_income_source_kind.h"

#include <stdexcept>

namespace corvel::workflows {

namespace {

constexpr base::EnumTextEntry manualIncomeSourceKindStored[]{
    {ManualIncomeSourceKind::directBooking, "direct_booking", "directBooking"},
    {ManualIncomeSourceKind::airbnbManual, "airbnb_manual", "airbnbManual"},
    {ManualIncomeSourceKind::vrboManual, "vrbo_manual", "vrboManual"},
    {ManualIncomeSourceKind::bookingComManual, "booking_com_manual", "bookingComManual"},
    {ManualIncomeSourceKind::otherPlatformManual, "other_platform_manual", "otherPlatformManual"},
    {ManualIncomeSourceKind::bankOrStatementManual, "bank_or_statement_manual",
     "bankOrStatementManual"},
    {ManualIncomeSourceKind::cashOrOtherManual, "cash_or_other_manual", "cashOrOtherManual"},
    {ManualIncomeSourceKind::adjustment, "adjustment"},
};

}  // namespace

base::EnumTextTable enumTextTable(ManualIncomeSourceKind) {
    return {"ManualIncomeSourceKind", manualIncomeSourceKindStored};
}

std::optional<ManualIncomeSourceKind> manualIncomeSourceKindFromStoredName(QStringView text) {
    return base::parseEnumText<ManualIncomeSourceKind>(text);
}

// Both enumerations list the same stored texts, so a missing match is a programming fault.
domain::ManualIncomeSourceSubtype manualIncomeSourceSubtypeOf(ManualIncomeSourceKind kind) {
    const auto subtype = domain::manualIncomeSourceSubtypeFromStoredName(base::enumText(kind));
    if (!subtype) {
        throw std::logic_error("ManualIncomeSourceKind without a matching subtype");
    }
    return *subtype;
}

ManualIncomeSourceKind manualIncomeSourceKindOf(domain::ManualIncomeSourceSubtype subtype) {
    const auto kind = manualIncomeSourceKindFromStoredName(base::enumText(subtype));
    if (!kind) {
        throw std::logic_error("ManualIncomeSourceSubtype without a matching kind");
    }
    return *kind;
}

}  // namespace corvel::workflows
