#pragma once

#include "corvel_base/text/enum_text.h"
#include "corvel_domain/income/income_enums.h"

#include <QStringView>

#include <optional>

namespace corvel::workflows {

// Where manual income comes from, as the entry form and the workflows speak of it. The income
// records carry the same choice as domain::ManualIncomeSourceSubtype; a kind and a subtype
// correspond when their stored texts are equal.
enum class ManualIncomeSourceKind {
    directBooking,
    airbnbManual,
    vrboManual,
    bookingComManual,
    otherPlatformManual,
    bankOrStatementManual,
    cashOrOtherManual,
    adjustment,
};

base::EnumTextTable enumTextTable(ManualIncomeSourceKind);

// The kind whose stored text equals the text exactly (no trimming, no case folding), or nothing.
std::optional<ManualIncomeSourceKind> manualIncomeSourceKindFromStoredName(QStringView text);

domain::ManualIncomeSourceSubtype manualIncomeSourceSubtypeOf(ManualIncomeSourceKind kind);
ManualIncomeSourceKind manualIncomeSourceKindOf(domain::ManualIncomeSourceSubtype subtype);

}  // namespace corvel::workflows
