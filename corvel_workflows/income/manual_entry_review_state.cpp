#include "corvel_workflows/income/manual_entry_review_state.h"

namespace corvel::workflows {

namespace {

constexpr base::EnumTextEntry manualEntryReviewStateStored[]{
    {ManualEntryReviewState::draft, "draft"},
    {ManualEntryReviewState::reviewRequired, "review_required", "reviewRequired"},
    {ManualEntryReviewState::confirmed, "confirmed"},
    {ManualEntryReviewState::archived, "archived"},
};

}  // namespace

base::EnumTextTable enumTextTable(ManualEntryReviewState) {
    return {"ManualEntryReviewState", manualEntryReviewStateStored};
}

std::optional<ManualEntryReviewState> manualEntryReviewStateFromStoredName(QStringView text) {
    return base::parseEnumText<ManualEntryReviewState>(text);
}

}  // namespace corvel::workflows
