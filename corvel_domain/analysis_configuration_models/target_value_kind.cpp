#include "corvel_domain/analysis_configuration_models/target_value_kind.h"

#include "corvel_domain/core/enum_names.h"

namespace corvel::domain {

namespace {

constexpr EnumTexts<TargetValueKind, 3> names{{
    {TargetValueKind::monetary, "monetary"},
    {TargetValueKind::decimalRate, "decimalRate"},
    {TargetValueKind::integerCount, "integerCount"},
}};

}  // namespace

QString targetValueKindName(TargetValueKind kind) {
    return enumText(names, kind);
}

std::optional<TargetValueKind> targetValueKindFromName(QStringView name) {
    return enumFromText(names, name);
}

}  // namespace corvel::domain
