#include "corvel_domain/reports/contracts/report_vocabulary.h"

#include "corvel_base/text/enum_text.h"

namespace corvel::domain {
namespace {

constexpr base::EnumTextEntry kScopeKinds[]{
    {ReportScopeKind::portfolio, "portfolio"},
    {ReportScopeKind::propertyGroup, "property_group"},
    {ReportScopeKind::property, "property"},
    {ReportScopeKind::selectedEntities, "selected_entities"},
};
constexpr base::EnumTextEntry kBases[]{
    {ReportBasis::rentalUse, "rental_use"},
    {ReportBasis::recordedCost, "recorded_cost"},
};
constexpr base::EnumTextEntry kQualityStates[]{
    {ReportQualityState::complete, "complete"},
    {ReportQualityState::partial, "partial"},
    {ReportQualityState::stale, "stale"},
    {ReportQualityState::noncomparable, "noncomparable"},
    {ReportQualityState::missing, "missing"},
    {ReportQualityState::unavailable, "unavailable"},
    {ReportQualityState::unsupported, "unsupported"},
};
constexpr base::EnumTextEntry kCoverages[]{
    {CoreInputCoverage::unknown, "unknown"},
    {CoreInputCoverage::incomplete, "incomplete"},
    {CoreInputCoverage::complete, "complete"},
};

}  // namespace

base::EnumTextTable enumTextTable(ReportScopeKind) {
    return {"ReportScopeKind", kScopeKinds};
}

base::EnumTextTable enumTextTable(ReportBasis) {
    return {"ReportBasis", kBases};
}

base::EnumTextTable enumTextTable(ReportQualityState) {
    return {"ReportQualityState", kQualityStates};
}

base::EnumTextTable enumTextTable(CoreInputCoverage) {
    return {"CoreInputCoverage", kCoverages};
}

QString reportScopeKindWireText(ReportScopeKind kind) {
    return base::enumText(kind);
}
std::optional<ReportScopeKind> reportScopeKindFromWireText(QStringView text) {
    return base::parseEnumText<ReportScopeKind>(text);
}
QString reportBasisWireText(ReportBasis basis) {
    return base::enumText(basis);
}
std::optional<ReportBasis> reportBasisFromWireText(QStringView text) {
    return base::parseEnumText<ReportBasis>(text);
}
QString reportQualityStateWireText(ReportQualityState state) {
    return base::enumText(state);
}
std::optional<ReportQualityState> reportQualityStateFromWireText(QStringView text) {
    return base::parseEnumText<ReportQualityState>(text);
}
QString coreInputCoverageWireText(CoreInputCoverage coverage) {
    return base::enumText(coverage);
}
std::optional<CoreInputCoverage> coreInputCoverageFromWireText(QStringView text) {
    return base::parseEnumText<CoreInputCoverage>(text);
}

}  // namespace corvel::domain
