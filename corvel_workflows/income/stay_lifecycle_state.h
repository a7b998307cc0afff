#pragma once

#include "corvel_base/text/enum_text.h"
#include "corvel_domain/income/income_enums.h"

#include <QStringView>

#include <optional>

namespace corvel::workflows {

// The status of a stay as the income workflows see it.
enum class StayLifecycleState { booked, completed, cancelled, noShow, reviewRequired };

base::EnumTextTable enumTextTable(StayLifecycleState);

// The state whose stored text equals the text exactly, or nothing.
std::optional<StayLifecycleState> stayLifecycleStateFromStoredName(QStringView text);

// The state with the stored kind's text; a kind that no state names needs review.
StayLifecycleState stayLifecycleStateOf(domain::StayLifecycleKind kind);

// Whether the stay's nights count as booked: only such stays get nightly values and take part
// in overlap checks.
bool occupiesNights(StayLifecycleState state);

// Set for completed stays only.
bool finished(StayLifecycleState state);

}  // namespace corvel::workflows
