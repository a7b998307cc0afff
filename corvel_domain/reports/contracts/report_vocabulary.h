#pragma once

#include "corvel_base/text/enum_text.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace corvel::domain {

// The words report snapshots and exports use for their scope, basis and quality; each value is
// written as its wire text.

// "portfolio", "property_group", "property", "selected_entities".
enum class ReportScopeKind { portfolio, propertyGroup, property, selectedEntities };
// "rental_use", "recorded_cost".
enum class ReportBasis { rentalUse, recordedCost };
// Wire text = value name.
enum class ReportQualityState {
    complete,
    partial,
    stale,
    noncomparable,
    missing,
    unavailable,
    unsupported
};
// Whether the inputs of the core metrics are known to cover the period; wire text = value name.
enum class CoreInputCoverage { unknown, incomplete, complete };

QString reportScopeKindWireText(ReportScopeKind kind);
std::optional<ReportScopeKind> reportScopeKindFromWireText(QStringView text);
QString reportBasisWireText(ReportBasis basis);
std::optional<ReportBasis> reportBasisFromWireText(QStringView text);
QString reportQualityStateWireText(ReportQualityState state);
std::optional<ReportQualityState> reportQualityStateFromWireText(QStringView text);
QString coreInputCoverageWireText(CoreInputCoverage coverage);
std::optional<CoreInputCoverage> coreInputCoverageFromWireText(QStringView text);

base::EnumTextTable enumTextTable(ReportScopeKind);
base::EnumTextTable enumTextTable(ReportBasis);
base::EnumTextTable enumTextTable(ReportQualityState);
base::EnumTextTable enumTextTable(CoreInputCoverage);

}  // namespace corvel::domain
