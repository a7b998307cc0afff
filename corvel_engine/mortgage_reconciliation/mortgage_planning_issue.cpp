#include "corvel_engine/mortgage_reconciliation/mortgage_planning_issue.h"

#include <algorithm>

namespace corvel::engine {

MortgagePlanningIssue::MortgagePlanningIssue(MortgagePlanningIssueCode code,
                                             QList<domain::DomainId> sourceIds)
    : code_(code), sourceIds_(std::move(sourceIds)) {
    std::sort(sourceIds_.begin(), sourceIds_.end());
    sourceIds_.erase(std::unique(sourceIds_.begin(), sourceIds_.end()), sourceIds_.end());
}

}  // namespace corvel::engine
