#pragma once

#include "corvel_engine/contracts/coded_failure.h"
#include "corvel_engine/vocabulary/nightly_rate_vocabulary.h"

#include <QList>
#include <QString>

#include <expected>

namespace corvel::engine {

// Why a nightly line, request or allocation was refused. The safe ids name
// records (usually the stay), never amounts.
class NightlyAllocationFailure : public CodedFailure<NightlyAllocationFailureCode> {
public:
    using CodedFailure::CodedFailure;

    // "NightlyAllocationFailure(code: <wire text>, operation: <operation>)"
    QString toString() const { return describe("NightlyAllocationFailure"); }
};

// NightlyAllocationSuccess (the value) or NightlyAllocationRejected (the failure).
template <class T>
using NightlyAllocationResult = std::expected<T, NightlyAllocationFailure>;

inline std::unexpected<NightlyAllocationFailure> nightlyAllocationRejected(
    NightlyAllocationFailureCode code, const char* operation, QList<QString> safeIds = {}) {
    return std::unexpected(
        NightlyAllocationFailure(code, QString::fromLatin1(operation), std::move(safeIds)));
}

}  // namespace corvel::engine
