#pragma once

#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_vocabulary.h"

#include "corvel_domain/core/domain_id.h"

#include <QList>

namespace corvel::engine {

// One data problem of a reporting group; two issues are never merged.
class MortgageReportingIssue {
public:
    // Keeps the distinct source ids, ascending by their text.
    MortgageReportingIssue(MortgageReportingIssueCode code, QList<domain::DomainId> sourceIds = {});

    MortgageReportingIssueCode code() const { return code_; }
    const QList<domain::DomainId>& sourceIds() const { return sourceIds_; }

    friend bool operator==(const MortgageReportingIssue&, const MortgageReportingIssue&) = default;

private:
    MortgageReportingIssueCode code_;
    QList<domain::DomainId> sourceIds_;
};

}  // namespace corvel::engine
