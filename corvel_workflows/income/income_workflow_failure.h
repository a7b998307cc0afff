#pragma once

#include "corvel_workflows/income/income_field_issue.h"
#include "corvel_workflows/income/income_workflow_code.h"

#include <QList>
#include <QMap>
#include <QString>

namespace corvel::workflows {

// Why an income workflow refused an operation. Built with designated initializers.
struct IncomeWorkflowFailure {
    const IncomeWorkflowCode code;
    // Empty unless the failure points at form fields.
    const QList<IncomeFieldIssue> issues = {};
    // Safe identifying details only: "record_id", "failure_code" (the repository's own code),
    // "property_id", "candidate_count".
    const QMap<QString, QString> context = {};
    // True when the same call may succeed later without any change by the user.
    const bool retryable = false;

    friend bool operator==(const IncomeWorkflowFailure&, const IncomeWorkflowFailure&) = default;
};

}  // namespace corvel::workflows
