#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/version/semantic_version.h"
#include "corvel_engine/version/version_result.h"

#include <QString>
#include <QStringView>

namespace corvel::engine {

// The named rule version a calculation is pinned to; written into every result.
class CalculationVersion {
public:
    // Operation "calculation_version_parse"; the version is always 1.0.0.
    static VersionResult<CalculationVersion> parse(QStringView calculationId,
                                                   QStringView resultTag);

    const QString& calculationId() const { return calculationId_; }
    const SemanticVersion& version() const { return version_; }
    const QString& resultTag() const { return resultTag_; }

    // {"calculation_id", "version", "result_tag"}
    base::JsonObject toJson() const;
    // "CalculationVersion(calculationId: <id>, version: <major>.<minor>.<patch>)"
    QString toString() const;

    friend bool operator==(const CalculationVersion&, const CalculationVersion&) = default;

private:
    CalculationVersion(QString calculationId, SemanticVersion version, QString resultTag)
        : calculationId_(std::move(calculationId)),
          version_(version),
          resultTag_(std::move(resultTag)) {}

    QString calculationId_;
    SemanticVersion version_;
    QString resultTag_;
};

size_t qHash(const CalculationVersion& version, size_t seed = 0);

}  // namespace corvel::engine
