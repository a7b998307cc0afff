#pragma once

#include "corvel_engine/contracts/coded_failure.h"
#include "corvel_engine/vocabulary/operational_vocabulary.h"

#include <QList>
#include <QString>

#include <expected>

namespace corvel::engine {

// Why the operational metrics engine, one of its factories or the category
// distribution refused.
class OperationalMetricFailure : public CodedFailure<OperationalMetricFailureCode> {
public:
    using CodedFailure::CodedFailure;
};

// OperationalMetricSuccess (the value) or OperationalMetricRejected (the failure).
template <typename T>
using OperationalMetricResult = std::expected<T, OperationalMetricFailure>;

inline std::unexpected<OperationalMetricFailure> operationalRejected(
    OperationalMetricFailureCode code, const char* operation, QList<QString> safeIds = {}) {
    return std::unexpected(
        OperationalMetricFailure(code, QString::fromLatin1(operation), std::move(safeIds)));
}

}  // namespace corvel::engine
