#pragma once

#include "corvel_domain/contracts/persistence/family_result.h"
#include "corvel_domain/contracts/persistence/persistence_failure.h"

#include <QString>

#include <utility>

namespace corvel::domain {

enum class AnalysisConfigurationFailureKind {
    invalidInput,
    notFound,
    archived,
    conflict,
    persistence
};

// Answers of the local metric target and date tag repository: a kind and a code only.
class AnalysisConfigurationFailure {
public:
    AnalysisConfigurationFailure(AnalysisConfigurationFailureKind kind, QString code)
        : kind_(kind), code_(std::move(code)) {}

    static AnalysisConfigurationFailure fromPersistenceFailure(const PersistenceFailure& failure) {
        return AnalysisConfigurationFailure(AnalysisConfigurationFailureKind::persistence,
                                            failure.code());
    }

    AnalysisConfigurationFailureKind kind() const { return kind_; }
    const QString& code() const { return code_; }

    friend bool operator==(const AnalysisConfigurationFailure&,
                           const AnalysisConfigurationFailure&) = default;

private:
    AnalysisConfigurationFailureKind kind_;
    QString code_;
};

template <typename T>
using AnalysisConfigurationSuccess = FamilySuccess<T, AnalysisConfigurationFailure>;
template <typename T>
using AnalysisConfigurationRejected = FamilyRejected<T, AnalysisConfigurationFailure>;
template <typename T>
using AnalysisConfigurationResult = FamilyResult<T, AnalysisConfigurationFailure>;

}  // namespace corvel::domain
