#pragma once

#include "corvel_engine/mortgage_reconciliation/mortgage_planning_vocabulary.h"

#include "corvel_domain/core/domain_id.h"

#include <QList>

namespace corvel::engine {

// One problem of a planning piece that needs the owner's review.
class MortgagePlanningIssue {
public:
    // Keeps the distinct source ids, ascending by their text.
    MortgagePlanningIssue(MortgagePlanningIssueCode code, QList<domain::DomainId> sourceIds = {});

    MortgagePlanningIssueCode code() const { return code_; }
    const QList<domain::DomainId>& sourceIds() const { return sourceIds_; }

    friend bool operator==(const MortgagePlanningIssue&, const MortgagePlanningIssue&) = default;

private:
    MortgagePlanningIssueCode code_;
    QList<domain::DomainId> sourceIds_;
};

}  // namespace corvel::engine
