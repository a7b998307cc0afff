#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace brimwell::desktop {

// The destinations of the records window, in their declaration order.
enum class DesktopDestination {
    overview,
    activity,
    properties,
    income,
    stays,
    expenses,
    contacts,
    recurring,
    allocations,
    reports,
    documents,
    imports,
    settings,
};

QList<DesktopDestination> allDesktopDestinations();
QString desktopDestinationName(DesktopDestination destination);
QString desktopDestinationLabel(DesktopDestination destination);
// The outlined icon's theme name.
QString desktopDestinationIcon(DesktopDestination destination);
std::optional<DesktopDestination> desktopDestinationByName(const QString& name);

// The owner's sidebar choices: the order of the eleven middle destinations and the hidden ones.
struct DesktopSidebarPreferences {
    QStringList order;
    QSet<QString> hidden;
    bool supported = true;
};

// Overview first, settings last, the middle as the preferences order and hide it; a hidden
// destination that is open stays until the owner leaves it. Without usable preferences, all.
QList<DesktopDestination> desktopDestinationsShown(
    DesktopDestination current, const std::optional<DesktopSidebarPreferences>& preferences);

}  // namespace brimwell::desktop
