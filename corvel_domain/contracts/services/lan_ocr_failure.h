#pragma once

#include "corvel_base/text/enum_text.h"

#include <QString>

namespace corvel::domain {

enum class LanOcrFailureKind {
    cancelled,
    serviceUnavailable,
    unavailable,
    timeout,
    busy,
    tooLarge,
    rejected,
    integrity
};

// Why the OCR transport or a reading failed.
class LanOcrFailure {
public:
    explicit LanOcrFailure(LanOcrFailureKind kind) : kind_(kind) {}
    LanOcrFailureKind kind() const { return kind_; }
    QString toString() const;

    friend bool operator==(const LanOcrFailure&, const LanOcrFailure&) = default;

private:
    LanOcrFailureKind kind_;
};

base::EnumTextTable enumTextTable(LanOcrFailureKind);

}  // namespace corvel::domain
