#pragma once

#include "corvel_base/text/enum_text.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace corvel::domain {

// How a local metric target's value reads: money with a currency, an exact decimal rate, or a
// whole count. Stored by value name.
enum class TargetValueKind { monetary, decimalRate, integerCount };

QString targetValueKindName(TargetValueKind kind);
std::optional<TargetValueKind> targetValueKindFromName(QStringView name);

base::EnumTextTable enumTextTable(TargetValueKind);

}  // namespace corvel::domain
