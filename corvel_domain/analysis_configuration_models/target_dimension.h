#pragma once

#include "corvel_base/text/enum_text.h"

#include "corvel_domain/core/domain_error.h"

#include <QString>
#include <QStringView>

#include <expected>
#include <optional>
#include <utility>

namespace corvel::domain {

// Stored by value name.
enum class TargetDimensionKind { overall, month, season, dayClassification, dateTag };

QString targetDimensionKindName(TargetDimensionKind kind);
std::optional<TargetDimensionKind> targetDimensionKindFromName(QStringView name);

// The slice of the calendar a local metric target applies to.
class TargetDimension {
public:
    static TargetDimension overall();
    // Key "01".."12"; throws ArgumentError ("month", "must be between 1 and 12") otherwise.
    static TargetDimension month(int month);

    // Rebuilds a stored dimension. Refusals: an unknown kind name (argument error "kindName"),
    // a season or day-classification key that is no stable id (argument error "stableId",
    // "invalid stable ID"), a date tag key that is no canonical id (format error "Invalid
    // canonical UUIDv7 domain ID."), and any other kind/key mismatch (format error
    // "invalid_target_dimension").
    static std::expected<TargetDimension, DomainError> fromPersisted(
        QStringView kindName, const std::optional<QString>& key);

    TargetDimensionKind kind() const { return kind_; }
    const std::optional<QString>& key() const { return key_; }

    friend bool operator==(const TargetDimension&, const TargetDimension&) = default;

private:
    TargetDimension(TargetDimensionKind kind, std::optional<QString> key)
        : kind_(kind), key_(std::move(key)) {}

    TargetDimensionKind kind_;
    std::optional<QString> key_;
};

base::EnumTextTable enumTextTable(TargetDimensionKind);

}  // namespace corvel::domain
