#include "corvel_engine/contracts/stable_finance_id.h"

#include <QRegularExpression>

#include <algorithm>

namespace corvel::engine {

bool isStableFinanceId(QStringView text) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9][A-Za-z0-9_.:-]{0,127}")));
    return pattern.match(text).hasMatch();
}

bool isStableMessageKey(QStringView text) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-z][a-z0-9]*(?:\\.[a-z0-9_]+)+")));
    return pattern.match(text).hasMatch();
}

std::optional<QList<QString>> canonicalStableIds(const QList<QString>& ids) {
    for (const QString& id : ids) {
        if (!isStableFinanceId(id)) {
            return std::nullopt;
        }
    }
    QList<QString> canonical = ids;
    // QString's operator< compares UTF-16 code units.
    std::sort(canonical.begin(), canonical.end());
    canonical.erase(std::unique(canonical.begin(), canonical.end()), canonical.end());
    return canonical;
}

}  // namespace corvel::engine
