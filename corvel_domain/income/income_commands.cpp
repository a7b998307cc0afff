#include "corvel_domain/income/income_commands.h"

namespace corvel::domain {

bool StayInput::suggestedLifecycleAllowed() const {
    if (!suggestedLifecycle) {
        return true;
    }
    return sourceKind == RecordSourceKind::import && lifecycle == StayLifecycleKind::reviewRequired &&
           (*suggestedLifecycle == StayLifecycleKind::booked ||
            *suggestedLifecycle == StayLifecycleKind::completed);
}

std::optional<IncomeFailure> CommitStayBundleCommand::suggestedLifecycleRefusal() const {
    if (stay.suggestedLifecycleAllowed()) {
        return std::nullopt;
    }
    return IncomeFailure(IncomeFailureKind::invalidInput, QStringLiteral("stay_bundle_input_invalid"),
                         false);
}

std::optional<IncomeFailure> CreateIncomeCommand::standaloneRefusal() const {
    if (!income.belongsToStay) {
        return std::nullopt;
    }
    return IncomeFailure(IncomeFailureKind::invalidInput,
                         QStringLiteral("standalone_income_input_invalid"), false);
}

}  // namespace corvel::domain
