#include "corvel_sync_protocol/values/ranking_display_decimal.h"

#include <stdexcept>

namespace corvel::sync {

QString rankingDisplayDecimal(const base::BigInteger& numerator,
                              const base::BigInteger& denominator) {
    if (sgn(denominator) <= 0) {
        throw std::invalid_argument("rankingDisplayDecimal: denominator must be positive");
    }
    const base::BigInteger magnitude = abs(numerator);
    // Truncating division of non-negative values: the hundredths rounded half up.
    const base::BigInteger hundredths = (magnitude * 200 + denominator) / (2 * denominator);
    const base::BigInteger wholePart = hundredths / 100;
    const auto fraction = static_cast<int>(base::BigInteger(hundredths % 100).toLong());

    QString fractionDigits = QStringLiteral("%1").arg(fraction, 2, 10, QLatin1Char('0'));
    while (fractionDigits.endsWith(u'0')) {
        fractionDigits.chop(1);
    }
    const base::BigInteger scaled = numerator * 100;
    const bool approximate = base::BigInteger(scaled % denominator) != 0;
    const bool negative = sgn(numerator) < 0 && sgn(hundredths) != 0;

    QString text;
    if (approximate) {
        text += QStringLiteral("\u2248 ");
    }
    if (negative) {
        text += u'-';
    }
    text += QString::fromStdString(wholePart.toStdString());
    if (!fractionDigits.isEmpty()) {
        text += u'.';
        text += fractionDigits;
    }
    return text;
}

}  // namespace corvel::sync
