#include "brimwell_desktop/theme/desktop_metric_color.h"

#include "brimwell_desktop/theme/corvel_theme.h"

#include <array>

namespace brimwell::desktop {
namespace {

bool metricColorIn(QStringView key, const auto& keys) {
    return std::any_of(keys.begin(), keys.end(), [&](QStringView k) { return k == key; });
}

}  // namespace

QColor desktopMetricColor(const CorvelTheme& theme, QStringView metricKey,
                          std::optional<qint64> value) {
    static constexpr std::array<QStringView, 4> costs{u"platform_fees", u"total_recorded_costs",
                                                      u"operating_cost_per_booked_night",
                                                      u"shared_unallocated_costs"};
    static constexpr std::array<QStringView, 4> results{
        u"gross_revenue", u"accommodation_revenue_per_booked_night",
        u"tracked_net_after_recorded_costs", u"tracked_net_margin"};
    const ThemeColorScheme& scheme = theme.colorScheme;
    const auto danger = [&] {
        return theme.paletteExtension ? theme.paletteExtension->danger : scheme.error;
    };
    if (!value) {
        return scheme.onSurface;
    }
    if (metricColorIn(metricKey, costs)) {
        return danger();
    }
    if (metricColorIn(metricKey, results)) {
        if (*value < 0) {
            return danger();
        }
        if (*value == 0) {
            return scheme.onSurface;
        }
        if (theme.paletteExtension) {
            return theme.paletteExtension->success;
        }
        return scheme.tertiary.isValid() ? scheme.tertiary : scheme.secondary;
    }
    return scheme.onSurface;
}

}  // namespace brimwell::desktop
