#pragma once

#include "corvel_workflows/income/income_workflow_code.h"

#include <QString>

namespace corvel::workflows {

// A refusal that belongs to one form field, named by its field key ("components",
// "check_out_date", ...).
struct IncomeFieldIssue {
    const QString field;
    const IncomeWorkflowCode code;

    friend bool operator==(const IncomeFieldIssue&, const IncomeFieldIssue&) = default;
};

}  // namespace corvel::workflows
