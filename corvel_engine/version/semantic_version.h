#pragma once

#include "corvel_engine/version/version_result.h"

#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <compare>
#include <cstdint>

namespace corvel::engine {

// major.minor.patch, each 0..2147483647.
class SemanticVersion {
public:
    // Three decimal numbers without leading zeros, sign or suffix
    // (operation "semantic_version_parse").
    static VersionResult<SemanticVersion> parse(QStringView text);

    std::int32_t major() const { return major_; }
    std::int32_t minor() const { return minor_; }
    std::int32_t patch() const { return patch_; }

    // "1.0.0"
    QString toString() const;

    // Negative, zero or positive: by major, then minor, then patch, numerically.
    int compareTo(const SemanticVersion& other) const {
        const std::strong_ordering order = *this <=> other;
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }

    friend std::strong_ordering operator<=>(const SemanticVersion&,
                                            const SemanticVersion&) = default;
    friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;

private:
    SemanticVersion(std::int32_t major, std::int32_t minor, std::int32_t patch)
        : major_(major), minor_(minor), patch_(patch) {}

    std::int32_t major_;
    std::int32_t minor_;
    std::int32_t patch_;
};

size_t qHash(const SemanticVersion& version, size_t seed = 0);

}  // namespace corvel::engine
