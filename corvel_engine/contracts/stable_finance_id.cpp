#include "corvel_engine/contracts/stable_finance_id.h"

#include <QRegularExpression>

#include <algorithm>

namespace corvel::engine {

// Checked for every id of every record an engine reads: a plain loop, not a
// regular expression.
bool isStableFinanceId(QStringView text) {
    if (text.isEmpty() || text.size() > 128) {
        return false;
    }
    const auto alphanumeric = [](char16_t c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
    };
    if (!alphanumeric(text.front().unicode())) {
        return false;
    }
    return std::all_of(text.begin() + 1, text.end(), [&](QChar ch) {
        const char16_t c = ch.unicode();
        return alphanumeric(c) || c == u'_' || c == u'.' || c == u':' || c == u'-';
    });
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
    // Most lists arrive canonical already (one id, or a record's own checked
    // list): those are shared as they are rather than copied and sorted.
    if (std::adjacent_find(ids.begin(), ids.end(), [](const QString& a, const QString& b) {
            return !(a < b);
        }) == ids.end()) {
        return ids;
    }
    QList<QString> canonical = ids;
    // QString's operator< compares UTF-16 code units.
    std::sort(canonical.begin(), canonical.end());
    canonical.erase(std::unique(canonical.begin(), canonical.end()), canonical.end());
    return canonical;
}

}  // namespace corvel::engine
