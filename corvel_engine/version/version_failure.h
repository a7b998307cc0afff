#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/version/version_failure_code.h"

#include <QString>

namespace corvel::engine {

// Why a version text or lookup was refused. It carries no context map.
class VersionFailure {
public:
    VersionFailure(VersionFailureCode code, QString operation)
        : code_(code), operation_(std::move(operation)) {}

    VersionFailureCode code() const { return code_; }
    const QString& operation() const { return operation_; }

    base::JsonObject toJson() const;
    QString toString() const;

    friend bool operator==(const VersionFailure&, const VersionFailure&) = default;

private:
    VersionFailureCode code_;
    QString operation_;
};

}  // namespace corvel::engine
