#include "corvel_engine/scalars/exact_decimal_text.h"

#include <QStringList>

#include <algorithm>

namespace corvel::engine {

namespace {

bool isAsciiDigits(QStringView text) {
    return std::ranges::all_of(
        text, [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

// "" reads as "0"; "1,234,567" as "1234567" (a first group of 1..3 digits, then
// groups of exactly 3); anything else must be plain ASCII digits.
std::optional<QString> normalizeIntegerToken(const QString& token) {
    if (token.isEmpty()) {
        return QStringLiteral("0");
    }
    if (!token.contains(QLatin1Char(','))) {
        return isAsciiDigits(token) ? std::optional<QString>(token) : std::nullopt;
    }
    const QStringList groups = token.split(QLatin1Char(','));
    QString joined;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const QString& group = groups[i];
        const bool sizeOk = i == 0 ? (group.size() >= 1 && group.size() <= 3) : group.size() == 3;
        if (!sizeOk || !isAsciiDigits(group)) {
            return std::nullopt;
        }
        joined += group;
    }
    return joined;
}

}  // namespace

ScalarResult<ExactDecimalText> ExactDecimalText::parse(const QString& text,
                                                       const QString& operation,
                                                       std::optional<int> maximumFractionDigits) {
    const auto malformed = [&] {
        return scalarRejected(ScalarFailureCode::malformedInput, operation);
    };

    QString body = text.trimmed();
    if (body.isEmpty() || body.size() > 128) {
        return malformed();
    }
    bool negative = false;
    if (body.front() == QLatin1Char('-') || body.front() == QLatin1Char('+')) {
        negative = body.front() == QLatin1Char('-');
        body.remove(0, 1);
        if (body.isEmpty()) {
            return malformed();
        }
    }
    const QStringList tokens = body.split(QLatin1Char('.'));
    if (tokens.size() > 2) {
        return malformed();
    }
    const QString& integerToken = tokens[0];
    const QString fractionToken = tokens.size() == 2 ? tokens[1] : QString();
    if (integerToken.isEmpty() && fractionToken.isEmpty()) {
        return malformed();
    }
    // Checked before the characters, so "1.abc" with a limit of 2 is a precision refusal.
    if (maximumFractionDigits && fractionToken.size() > *maximumFractionDigits) {
        return scalarRejected(ScalarFailureCode::unsupportedPrecision, operation);
    }
    if (!isAsciiDigits(fractionToken)) {
        return malformed();
    }
    const std::optional<QString> integerDigits = normalizeIntegerToken(integerToken);
    if (!integerDigits) {
        return malformed();
    }
    base::BigInteger digits((*integerDigits + fractionToken).toStdString(), 10);
    if (negative) {
        digits = -digits;
    }
    return ExactDecimalText(std::move(digits), static_cast<int>(fractionToken.size()));
}

}  // namespace corvel::engine
