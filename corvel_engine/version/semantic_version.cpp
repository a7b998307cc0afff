#include "corvel_engine/version/semantic_version.h"

#include <QRegularExpression>

namespace corvel::engine {

namespace {

constexpr std::int64_t maxComponent = 2147483647;

}  // namespace

VersionResult<SemanticVersion> SemanticVersion::parse(QStringView text) {
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)")));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        return versionRejected(VersionFailureCode::malformedSemanticVersion,
                               "semantic_version_parse");
    }
    std::int32_t parts[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        const QStringView digits = match.capturedView(i + 1);
        // Ten digits at most fit; anything longer is certainly too large.
        bool ok = digits.size() <= 10;
        const std::int64_t number = ok ? digits.toLongLong(&ok) : 0;
        if (!ok || number > maxComponent) {
            return versionRejected(VersionFailureCode::malformedSemanticVersion,
                                   "semantic_version_parse");
        }
        parts[i] = static_cast<std::int32_t>(number);
    }
    return SemanticVersion(parts[0], parts[1], parts[2]);
}

QString SemanticVersion::toString() const {
    return QString::number(major_) + QLatin1Char('.') + QString::number(minor_) + QLatin1Char('.') +
           QString::number(patch_);
}

size_t qHash(const SemanticVersion& version, size_t seed) {
    return qHashMulti(seed, version.major(), version.minor(), version.patch());
}

}  // namespace corvel::engine
