#include "corvel_data/configuration_history/configuration_text_checks.h"

#include "corvel_base/json/json.h"

#include <QLatin1StringView>
#include <QRegularExpression>

#include <initializer_list>

namespace corvel::data::configuration_history {

namespace {

bool textChecksContainAny(const QString& text, std::initializer_list<const char*> fragments) {
    const QString lowered = text.toLower();
    for (const char* fragment : fragments) {
        if (lowered.contains(QLatin1StringView(fragment))) {
            return true;
        }
    }
    return false;
}

bool textChecksMatch(const QRegularExpression& pattern, const QString& text) {
    return pattern.match(text).hasMatch();
}

}  // namespace

bool validName(const QString& text) {
    const qsizetype length = text.trimmed().size();
    return length >= 1 && length <= 120;
}

bool looksSensitive(const QString& text) {
    return textChecksContainAny(text,
                                {"passphrase", "password", "secret", "private key", "credential"});
}

bool looksRemote(const QString& text) {
    return textChecksContainAny(text, {"http://", "https://", "javascript:"});
}

bool validHash(const std::optional<QString>& text) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{64}")));
    return text && textChecksMatch(pattern, *text);
}

bool validSafeFailure(const std::optional<QString>& code) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-z][a-z0-9_]{0,79}")));
    return !code || textChecksMatch(pattern, *code);
}

bool validRelativeToken(const std::optional<QString>& text) {
    return text && !text->isEmpty() && text->size() <= 240 && !text->startsWith(u'/') &&
           !text->contains(u'\\') && !text->contains(QLatin1StringView("..")) &&
           !text->contains(u':');
}

bool containsProhibitedConfiguration(const QString& text) {
    return textChecksContainAny(
        text, {"calculated_total", "authoritative_total", "\"formula\"", "\"script\"", "\"sql\"",
               "\"executable\"", "remote_url", "passphrase", "password", "secret", "private_key",
               "http://", "https://", "javascript:"});
}

bool validCanonicalJson(const QString& text, CanonicalJsonShape shape) {
    if (text.isEmpty() || text.size() > 4096) {
        return false;
    }
    try {
        const QByteArray utf8 = text.toUtf8();
        const auto value = base::readJson(utf8);
        if (!value) {
            return false;
        }
        if ((shape == CanonicalJsonShape::map && !value->isObject()) ||
            (shape == CanonicalJsonShape::list && !value->isArray())) {
            return false;
        }
        // The sorted writer rebuilds the value canonically; only a text already in that form
        // comes back byte for byte.
        return base::writeSortedJson(*value) == utf8 && QString::fromUtf8(utf8) == text;
    } catch (...) {
        return false;
    }
}

}  // namespace corvel::data::configuration_history
