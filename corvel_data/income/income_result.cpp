#include "corvel_data/income/income_result.h"

#include "corvel_data/persistence/persistence_failure_classification.h"

#include <QLatin1String>

#include <optional>
#include <variant>

namespace corvel::data {

namespace {

// Trigger aborts of the income tables name their rule in the message; unique violations name
// the columns. Only constraint failures are read this way: the message of any other error
// (a missing table, a busy file) says nothing about the records.
std::optional<IncomeFailure> incomeConstraintFailure(const sqlite::SqliteError& error) {
    if (!error.isConstraint()) {
        return std::nullopt;
    }
    const QString& message = error.message();
    if (message.contains(QLatin1String("income_adjustment_target_invalid"))) {
        return incomeFailure(IncomeFailureKind::invalidInput,
                             income_codes::adjustmentOriginalMismatch);
    }
    if (message.contains(QLatin1String("income_duplicate_target_invalid"))) {
        return incomeFailure(IncomeFailureKind::invalidInput,
                             income_codes::duplicateOriginalMismatch);
    }
    if (message.contains(QLatin1String("income_adjustment_nightly_target_invalid"))) {
        return incomeFailure(IncomeFailureKind::nightlyCoverage,
                             income_codes::adjustmentNightlyOriginalMismatch);
    }
    for (const char* marker : {"UNIQUE constraint failed", "nightly_", "stay_", "income_"}) {
        if (message.contains(QLatin1String(marker))) {
            return incomeFailure(IncomeFailureKind::conflict, income_codes::incomeConflict);
        }
    }
    return std::nullopt;
}

IncomeFailure incomePersistenceFailure(const domain::PersistenceFailure& failure) {
    return IncomeFailure(IncomeFailureKind::persistence, failure.code(), failure.retryable(),
                         failure);
}

}  // namespace

IncomeFailure incomeFailure(IncomeFailureKind kind, const char* code, bool retryable) {
    return IncomeFailure(kind, QString::fromLatin1(code), retryable);
}

IncomeFailure mapIncomeError(const PersistenceError& error) noexcept {
    try {
        if (const auto* sqlite = std::get_if<sqlite::SqliteError>(&error)) {
            if (auto constraint = incomeConstraintFailure(*sqlite)) {
                return std::move(*constraint);
            }
        }
        return incomePersistenceFailure(classifyPersistenceFailure(error));
    } catch (...) {
        return incomePersistenceFailure(persistence_failures::internalFailure());
    }
}

IncomeFailure mapIncomeError(std::exception_ptr raised) noexcept {
    try {
        try {
            std::rethrow_exception(raised);
        } catch (const PersistenceException& exception) {
            return mapIncomeError(exception.error());
        } catch (const sqlite::SqliteError& error) {
            return mapIncomeError(PersistenceError(error));
        } catch (...) {
            return incomePersistenceFailure(classifyPersistenceFailure(std::current_exception()));
        }
    } catch (...) {
        // Building the failure itself failed (out of memory): still nothing escapes.
        return incomePersistenceFailure(persistence_failures::internalFailure());
    }
}

}  // namespace corvel::data
