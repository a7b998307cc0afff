#include "corvel_domain/analysis_configuration_models/target_value_kind.h"

#include "corvel_base/text/enum_text.h"

namespace corvel::domain {

namespace {

constexpr base::EnumTextEntry kValueKindNames[]{
    {TargetValueKind::monetary, "monetary"},
    {TargetValueKind::decimalRate, "decimalRate"},
    {TargetValueKind::integerCount, "integerCount"},
};

}  // namespace

base::EnumTextTable enumTextTable(TargetValueKind) {
    return {"TargetValueKind", kValueKindNames};
}

QString targetValueKindName(TargetValueKind kind) {
    return base::enumText(kind);
}

std::optional<TargetValueKind> targetValueKindFromName(QStringView name) {
    return base::parseEnumText<TargetValueKind>(name);
}

}  // namespace corvel::domain
