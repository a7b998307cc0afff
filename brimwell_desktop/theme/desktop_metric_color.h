#pragma once

#include <QColor>
#include <QStringView>

#include <optional>

namespace brimwell::desktop {

class CorvelTheme;

// The display colour of a metric value: costs in danger whatever their sign; revenue and result
// metrics by sign (danger below zero, on-surface at zero, success above); everything else and a
// missing value on-surface. Only the sign of the stored amount or ratio unit matters.
QColor desktopMetricColor(const CorvelTheme& theme, QStringView metricKey,
                          std::optional<qint64> value);

}  // namespace brimwell::desktop
