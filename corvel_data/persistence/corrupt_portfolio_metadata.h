#pragma once

#include <QString>

#include <utility>

namespace corvel::data {

// A schema, migration or stored-value check of the workspace database failed. The reason
// code names the check ("metadata_content", "audit_metadata_shape", ...); it is for
// diagnostics only and does not reach the classified failure.
class CorruptPortfolioMetadata {
public:
    explicit CorruptPortfolioMetadata(QString code) : code_(std::move(code)) {}

    const QString& code() const { return code_; }

    friend bool operator==(const CorruptPortfolioMetadata&,
                           const CorruptPortfolioMetadata&) = default;

private:
    QString code_;
};

}  // namespace corvel::data
