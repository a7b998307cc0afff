#pragma once

#include "corvel_base/text/enum_text.h"

#include <QStringView>

#include <optional>

namespace corvel::workflows {

// The review state of a manual entry. The entry form saves `confirmed`; read models carry
// `confirmed`, `reviewRequired` or `archived`.
enum class ManualEntryReviewState { draft, reviewRequired, confirmed, archived };

base::EnumTextTable enumTextTable(ManualEntryReviewState);

// The state whose stored text equals the text exactly, or nothing.
std::optional<ManualEntryReviewState> manualEntryReviewStateFromStoredName(QStringView text);

}  // namespace corvel::workflows
