#include "corvel_workflows/income/stay_lifecycle_state.h"

namespace corvel::workflows {

namespace {

constexpr base::EnumTextEntry stayLifecycleStateStored[]{
    {StayLifecycleState::booked, "booked"},
    {StayLifecycleState::completed, "completed"},
    {StayLifecycleState::cancelled, "cancelled"},
    {StayLifecycleState::noShow, "no_show", "noShow"},
    {StayLifecycleState::reviewRequired, "review_required", "reviewRequired"},
};

}  // namespace

base::EnumTextTable enumTextTable(StayLifecycleState) {
    return {"StayLifecycleState", stayLifecycleStateStored};
}

std::optional<StayLifecycleState> stayLifecycleStateFromStoredName(QStringView text) {
    return base::parseEnumText<StayLifecycleState>(text);
}

StayLifecycleState stayLifecycleStateOf(domain::StayLifecycleKind kind) {
    return stayLifecycleStateFromStoredName(base::enumText(kind))
        .value_or(StayLifecycleState::reviewRequired);
}

bool occupiesNights(StayLifecycleState state) {
    return state == StayLifecycleState::booked || state == StayLifecycleState::completed;
}

bool finished(StayLifecycleState state) {
    return state == StayLifecycleState::completed;
}

}  // namespace corvel::workflows
