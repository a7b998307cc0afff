#include "corvel_domain/reports/contracts/report_vocabulary.h"

#include "corvel_domain/core/enum_names.h"

namespace corvel::domain {
namespace {

constexpr EnumTexts<ReportScopeKind, 4> kScopeKinds{{
    {ReportScopeKind::portfolio, "portfolio"},
    {ReportScopeKind::propertyGroup, "property_group"},
    {ReportScopeKind::property, "property"},
    {ReportScopeKind::selectedEntities, "selected_entities"},
}};
constexpr EnumTexts<ReportBasis, 2> kBases{{
    {ReportBasis::rentalUse, "rental_use"},
    {ReportBasis::recordedCost, "recorded_cost"},
}};
constexpr EnumTexts<ReportQualityState, 7> kQualityStates{{
    {ReportQualityState::complete, "complete"},
    {ReportQualityState::partial, "partial"},
    {ReportQualityState::stale, "stale"},
    {ReportQualityState::noncomparable, "noncomparable"},
    {ReportQualityState::missing, "missing"},
    {ReportQualityState::unavailable, "unavailable"},
    {ReportQualityState::unsupported, "unsupported"},
}};
constexpr EnumTexts<CoreInputCoverage, 3> kCoverages{{
    {CoreInputCoverage::unknown, "unknown"},
    {CoreInputCoverage::incomplete, "incomplete"},
    {CoreInputCoverage::complete, "complete"},
}};

}  // namespace

QString reportScopeKindWireText(ReportScopeKind kind) {
    return enumText(kScopeKinds, kind);
}
std::optional<ReportScopeKind> reportScopeKindFromWireText(QStringView text) {
    return enumFromText(kScopeKinds, text);
}
QString reportBasisWireText(ReportBasis basis) {
    return enumText(kBases, basis);
}
std::optional<ReportBasis> reportBasisFromWireText(QStringView text) {
    return enumFromText(kBases, text);
}
QString reportQualityStateWireText(ReportQualityState state) {
    return enumText(kQualityStates, state);
}
std::optional<ReportQualityState> reportQualityStateFromWireText(QStringView text) {
    return enumFromText(kQualityStates, text);
}
QString coreInputCoverageWireText(CoreInputCoverage coverage) {
    return enumText(kCoverages, coverage);
}
std::optional<CoreInputCoverage> coreInputCoverageFromWireText(QStringView text) {
    return enumFromText(kCoverages, text);
}

}  // namespace corvel::domain
