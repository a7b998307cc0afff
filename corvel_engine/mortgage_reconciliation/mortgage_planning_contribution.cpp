#include "corvel_engine/mortgage_reconciliation/mortgage_planning_contribution.h"

#include <utility>

namespace corvel::engine {

MortgagePlanningPiece MortgagePlanningPiece::withInclusion(bool includedInTotal) const {
    Fields copy = fields_;
    copy.includedInTotal = includedInTotal;
    return MortgagePlanningPiece(std::move(copy));
}

MortgagePlanningPiece MortgagePlanningPiece::withInclusion(
    bool includedInTotal, QList<MortgagePlanningIssue> issues) const {
    Fields copy = fields_;
    copy.includedInTotal = includedInTotal;
    copy.issues = std::move(issues);
    return MortgagePlanningPiece(std::move(copy));
}

}  // namespace corvel::engine
