#include "corvel_engine/version/calculation_version.h"

#include <QRegularExpression>

namespace corvel::engine {

VersionResult<CalculationVersion> CalculationVersion::parse(QStringView calculationId,
                                                            QStringView resultTag) {
    static const QRegularExpression idPattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-z][a-z0-9]*(?:-[a-z0-9]+)*")));
    static const QRegularExpression tagPattern(QRegularExpression::anchoredPattern(
        QStringLiteral("[a-z][a-z0-9]*(?:-[a-z0-9]+)*-v[0-9]+")));
    if (!idPattern.match(calculationId).hasMatch()) {
        return versionRejected(VersionFailureCode::malformedCalculationId,
                               "calculation_version_parse");
    }
    if (!tagPattern.match(resultTag).hasMatch()) {
        return versionRejected(VersionFailureCode::malformedResultTag, "calculation_version_parse");
    }
    VersionResult<SemanticVersion> version = SemanticVersion::parse(u"1.0.0");
    if (!version) {
        return std::unexpected(version.error());
    }
    return CalculationVersion(calculationId.toString(), *version, resultTag.toString());
}

base::JsonObject CalculationVersion::toJson() const {
    return base::JsonObject{{"calculation_id", calculationId_},
                            {"version", version_.toString()},
                            {"result_tag", resultTag_}};
}

QString CalculationVersion::toString() const {
    return QStringLiteral("CalculationVersion(calculationId: ") + calculationId_ +
           QStringLiteral(", version: ") + version_.toString() + QLatin1Char(')');
}

size_t qHash(const CalculationVersion& version, size_t seed) {
    return qHashMulti(seed, version.calculationId(), version.version(), version.resultTag());
}

}  // namespace corvel::engine
