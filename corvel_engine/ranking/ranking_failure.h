#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/vocabulary/ranking_vocabulary.h"

#include <QList>
#include <QString>

#include <expected>

namespace corvel::engine {

// Why a ranking or one of its inputs was refused; the safe ids name the
// entities, results or metric involved, never an amount.
class RankingFailure {
public:
    RankingFailure(RankingFailureCode code, QString operation, QList<QString> safeIds = {})
        : code_(code), operation_(std::move(operation)), safeIds_(std::move(safeIds)) {}

    RankingFailureCode code() const { return code_; }
    const QString& operation() const { return operation_; }
    const QList<QString>& safeIds() const { return safeIds_; }

    // {"code", "operation", "safe_ids"}
    base::JsonObject toJson() const;
    // "RankingFailure(code: <wire text>, operation: <operation>)"
    QString toString() const;

    friend bool operator==(const RankingFailure&, const RankingFailure&) = default;

private:
    RankingFailureCode code_;
    QString operation_;
    QList<QString> safeIds_;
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
