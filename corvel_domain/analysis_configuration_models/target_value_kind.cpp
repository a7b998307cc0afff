#include "corvel_domain/analysis_configuration_models/target_value_kind.h"

#include "corvel_domain/core/enum_names.h"

namespace corvel::domain {

namespace {

constexpr EnumTexts<TargetValueKind, 3> kValueKindNames{{
    {TargetValueKind::monetary, "monetary"},
    {TargetValueKind::decimalRate, "decimalRate"},
    {TargetValueKind::integerCount, "integerCount"},
}};

}  // namespace

QString targetValueKindName(TargetValueKind kind) {
    return enumText(kValueKindNames, kind);
}

std::optional<TargetValueKind> targetValueKindFromName(QStringView name) {
    return enumFromText(kValueKindNames, name);
}

}  // namespace corvel::domain
