#include "brimwell_desktop/navigation/desktop_destination.h"

#include <array>

namespace brimwell::desktop {
namespace {

struct DestinationEntry {
    DesktopDestination destination;
    const char* name;
    const char* label;
    const char* icon;
};

constexpr std::array<DestinationEntry, 13> kDestinationEntries{{
    {DesktopDestination::overview, "overview", "Overview", "dashboard"},
    {DesktopDestination::activity, "activity", "Activity", "timeline"},
    {DesktopDestination::properties, "properties", "Rental Listings", "home_work"},
    {DesktopDestination::income, "income", "Income", "payments"},
    {DesktopDestination::stays, "stays", "Stays", "bed"},
    {DesktopDestination::expenses, "expenses", "Expenses", "receipt_long"},
    {DesktopDestination::contacts, "contacts", "Contacts", "contacts"},
    {DesktopDestination::recurring, "recurring", "Recurring costs", "event_repeat"},
    {DesktopDestination::allocations, "allocations", "Allocations", "account_tree"},
    {DesktopDestination::reports, "reports", "Reports", "bar_chart"},
    {DesktopDestination::documents, "documents", "Documents & OCR", "file_copy"},
    {DesktopDestination::imports, "imports", "Imports", "upload_file"},
    {DesktopDestination::settings, "settings", "Settings", "settings"},
}};

const DestinationEntry& destinationEntry(DesktopDestination destination) {
    return kDestinationEntries.at(static_cast<std::size_t>(destination));
}

}  // namespace

QList<DesktopDestination> allDesktopDestinations() {
    QList<DesktopDestination> all;
    for (const auto& entry : kDestinationEntries) {
        all.append(entry.destination);
    }
    return all;
}

QString desktopDestinationName(DesktopDestination destination) {
    return QString::fromLatin1(destinationEntry(destination).name);
}

QString desktopDestinationLabel(DesktopDestination destination) {
    return QString::fromLatin1(destinationEntry(destination).label);
}

QString desktopDestinationIcon(DesktopDestination destination) {
    return QString::fromLatin1(destinationEntry(destination).icon);
}

std::optional<DesktopDestination> desktopDestinationByName(const QString& name) {
    for (const auto& entry : kDestinationEntries) {
        if (name == QLatin1String(entry.name)) {
            return entry.destination;
        }
    }
    return std::nullopt;
}

QList<DesktopDestination> desktopDestinationsShown(
    DesktopDestination current, const std::optional<DesktopSidebarPreferences>& preferences) {
    if (!preferences || !preferences->supported) {
        return allDesktopDestinations();
    }
    QList<DesktopDestination> shown{DesktopDestination::overview};
    for (const QString& name : preferences->order) {
        const auto destination = desktopDestinationByName(name);
        // The ends are fixed; an unknown or repeated name is not a destination to add.
        if (!destination || *destination == DesktopDestination::overview ||
            *destination == DesktopDestination::settings || shown.contains(*destination)) {
            continue;
        }
        if (!preferences->hidden.contains(name) || *destination == current) {
            shown.append(*destination);
        }
    }
    shown.append(DesktopDestination::settings);
    return shown;
}

}  // namespace brimwell::desktop
