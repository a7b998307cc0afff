#include "corvel_workflows/imports/csv/csv_header_token.h"

#include <QChar>

namespace corvel::workflows {
namespace {

bool headerTokenTrimmable(QChar c) {
    // QChar::isSpace covers Unicode White_Space exactly (separators, the ASCII controls 9-13
    // and U+0085); the byte order mark is trimmed too.
    return c.isSpace() || c.unicode() == 0xFEFF;
}

bool headerTokenFirst(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'#';
}

bool headerTokenRest(char16_t c) {
    if (headerTokenFirst(c)) {
        return true;
    }
    switch (c) {
        case u' ':
        case u'_':
        case u'.':
        case u',':
        case u';':
        case u'/':
        case u'|':
        case u'(':
        case u')':
        case u'-':
            return true;
        default:
            return false;
    }
}

}  // namespace

std::optional<QString> normalizeHeaderToken(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    // A no-break space becomes a space, which is trimmable too, so trimming can look at the
    // original characters.
    while (begin < end && headerTokenTrimmable(text[begin])) {
        ++begin;
    }
    while (end > begin && headerTokenTrimmable(text[end - 1])) {
        --end;
    }
    QString token = text.sliced(begin, end - begin).toString();
    token.replace(QChar(0x00A0), QChar(u' '));
    token = token.toLower();
    if (token.isEmpty() || token.size() > 128) {
        return std::nullopt;
    }
    const char16_t* units = reinterpret_cast<const char16_t*>(token.utf16());
    if (!headerTokenFirst(units[0])) {
        return std::nullopt;
    }
    for (qsizetype i = 1; i < token.size(); ++i) {
        if (!headerTokenRest(units[i])) {
            return std::nullopt;
        }
    }
    return token;
}

bool isStableImportKey(QStringView text) {
    if (text.isEmpty() || text.size() > 128 || text[0] < u'a' || text[0] > u'z') {
        return false;
    }
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_')) {
            return false;
        }
    }
    return true;
}

}  // namespace corvel::workflows
