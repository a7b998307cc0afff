#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace corvel::engine {

// 1 to 128 ASCII characters: a letter or digit, then letters, digits, "_", ".",
// ":" or "-". Every id that enters an engine contract must pass.
bool isStableFinanceId(QStringView text);

// An absent id passes; a present one must be a stable finance id.
inline bool stableWhenPresent(const std::optional<QString>& id) {
    return !id || isStableFinanceId(*id);
}

// A lower-case word followed by one or more dot-separated segments of
// lower-case letters, digits and "_" ("finance.metric.gross_revenue.label").
bool isStableMessageKey(QStringView text);

// The distinct texts sorted by UTF-16 code unit, or nothing when any text is
// not a stable finance id.
std::optional<QList<QString>> canonicalStableIds(const QList<QString>& ids);

}  // namespace corvel::engine
