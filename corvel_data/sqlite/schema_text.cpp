#include "corvel_data/sqlite/schema_text.h"

#include <QRegularExpression>

namespace corvel::data {

QString normalizedSchemaText(QStringView statement) {
    static const QRegularExpression spaces(QString::fromUtf16(
        u"[\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}"
        u"\\x{205F}\\x{3000}\\x{FEFF}]+"));
    QString text = statement.toString();
    text.replace(spaces, QStringLiteral(" "));
    if (text.startsWith(u' ')) {
        text.remove(0, 1);
    }
    if (text.endsWith(u' ')) {
        text.chop(1);
    }
    return text.toLower();
}

}  // namespace corvel::data
