#pragma once

#include "corvel_engine/contracts/coded_failure.h"
#include "corvel_engine/vocabulary/ranking_vocabulary.h"

#include <QList>
#include <QString>

#include <expected>

namespace corvel::engine {

// Why a ranking or one of its inputs was refused; the safe ids name the
// entities, results or metric involved, never an amount.
class RankingFailure : public CodedFailure<RankingFailureCode> {
public:
    using CodedFailure::CodedFailure;

    // "RankingFailure(code: <wire text>, operation: <operation>)"
    QString toString() const { return describe("RankingFailure"); }
};

// RankingSuccess (the value) or RankingRejected (the failure).
template <class T>
using RankingOutcome = std::expected<T, RankingFailure>;

inline std::unexpected<RankingFailure> rankingRejected(RankingFailureCode code,
                                                       const char* operation,
                                                       QList<QString> safeIds = {}) {
    return std::unexpected(
        RankingFailure(code, QString::fromLatin1(operation), std::move(safeIds)));
}

}  // namespace corvel::engine
