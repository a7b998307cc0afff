#include "corvel_workflows/properties/property_cost_settings_store.h"

#include "corvel_data/repositories/sql_audit_event_repository.h"

#include <algorithm>

namespace corvel::workflows {

namespace {

using domain::AuditEvent;
using domain::LocalDate;
using domain::PropertyCostCategory;
using domain::PropertyCostCategoryOverride;
using domain::PropertyCostSettings;
using CostFailure = PropertyCostSettingsFailure;

const QString costSettingsEntity = QStringLiteral("property_cost_settings");
const QString costCategoryEntity = QStringLiteral("property_cost_category_settings");

std::unexpected<CostFailure> costFailure(CostFailure::Kind kind, const char* message) {
    return std::unexpected(CostFailure(kind, QString::fromLatin1(message)));
}

bool costEventBelongs(const AuditEvent& event, const domain::DomainId& portfolioId,
                      const domain::DomainId& propertyId) {
    return event.portfolioId() == portfolioId && event.entityId() == propertyId &&
           event.actionKind() == domain::AuditActionKind::settingsUpdated;
}

// Recorded earlier first: occurrence time, then event id text.
bool recordedBefore(const AuditEvent& a, const AuditEvent& b) {
    if (a.occurredAt() != b.occurredAt()) {
        return a.occurredAt() < b.occurredAt();
    }
    return a.id().text() < b.id().text();
}

bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The calendar day before `date` (never asked for the first day of year 0000).
LocalDate dayBefore(const LocalDate& date) {
    const QString& text = date.text();
    int year = text.mid(0, 4).toInt();
    int month = text.mid(5, 2).toInt();
    int day = text.mid(8, 2).toInt() - 1;
    if (day == 0) {
        month -= 1;
        if (month == 0) {
            month = 12;
            year -= 1;
        }
        static constexpr int lengths[]{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        day = lengths[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0);
    }
    return *LocalDate::parse(QStringLiteral("%1-%2-%3")
                                 .arg(year, 4, 10, QLatin1Char('0'))
                                 .arg(month, 2, 10, QLatin1Char('0'))
                                 .arg(day, 2, 10, QLatin1Char('0')));
}

// The last entry in history order whose effective date is not after `date`.
const PropertyCostHistoryEntry* inForceOn(const QList<PropertyCostHistoryEntry>& history,
                                          const LocalDate& date) {
    const PropertyCostHistoryEntry* found = nullptr;
    for (const PropertyCostHistoryEntry& entry : history) {
        if (!entry.effective.isAfter(date)) {
            found = &entry;
        }
    }
    return found;
}

std::optional<domain::SafeAuditMetadata> safeCostMetadata(const domain::PropertyCostMetadata& map) {
    return domain::SafeAuditMetadata::tryCreate(map);
}

}  // namespace

PropertyCostSettingsResult<QList<PropertyCostHistoryEntry>> PropertyCostSettingsStore::history(
    const domain::DomainId& portfolioId, const domain::DomainId& propertyId) const {
    const auto events = audit_->forCorrelation(propertyId);
    if (events.isRejected()) {
        return costFailure(CostFailure::Kind::state, "property_cost_settings_unavailable");
    }
    QList<PropertyCostHistoryEntry> entries;
    for (const AuditEvent& event : events.value()) {
        if (event.entityType() != costSettingsEntity) {
            continue;
        }
        if (!costEventBelongs(event, portfolioId, propertyId)) {
            return costFailure(CostFailure::Kind::state, "property_cost_settings_scope");
        }
    }
    for (const AuditEvent& event : events.value()) {
        if (event.entityType() != costSettingsEntity) {
            continue;
        }
        auto decoded = PropertyCostSettings::decode(event.metadata().entries());
        if (!decoded) {
            return std::unexpected(CostFailure(CostFailure::Kind::format, decoded.error().message()));
        }
        entries.append(PropertyCostHistoryEntry{decoded->first, event, decoded->second});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const PropertyCostHistoryEntry& a, const PropertyCostHistoryEntry& b) {
                         if (a.effective.text() != b.effective.text()) {
                             return a.effective.text() < b.effective.text();
                         }
                         return recordedBefore(a.event, b.event);
                     });
    return entries;
}

PropertyCostSettingsResult<std::optional<PropertyCostSettings>> PropertyCostSettingsStore::at(
    const domain::DomainId& portfolioId, const domain::DomainId& propertyId,
    const LocalDate& date) const {
    const auto entries = history(portfolioId, propertyId);
    if (!entries) {
        return std::unexpected(entries.error());
    }
    const PropertyCostHistoryEntry* found = inForceOn(*entries, date);
    if (found == nullptr) {
        return std::optional<PropertyCostSettings>();
    }
    return std::optional<PropertyCostSettings>(found->settings);
}

PropertyCostSettingsResult<domain::PropertyCostDefaults> PropertyCostSettingsStore::forPeriod(
    const domain::DomainId& portfolioId, const domain::DomainId& propertyId, const LocalDate& start,
    const LocalDate& end, const PeriodOptions& options) const {
    if (end.isBefore(start)) {
        return costFailure(CostFailure::Kind::argument, "Invalid cost period");
    }
    const auto entries = history(portfolioId, propertyId);
    if (!entries) {
        return std::unexpected(entries.error());
    }
    const PropertyCostHistoryEntry* baseEntry = inForceOn(*entries, start);
    const std::optional<PropertyCostSettings> base =
        baseEntry ? std::optional(baseEntry->settings) : std::nullopt;

    // Entries taking effect inside the period, one per date (the last in history order).
    QList<const PropertyCostHistoryEntry*> changes;
    bool changed = false;
    for (const PropertyCostHistoryEntry& entry : *entries) {
        if (!entry.effective.isAfter(start) || entry.effective.isAfter(end)) {
            continue;
        }
        if (!base) {
            changed = true;
        } else if (options.rentalShareOnly ? !entry.settings.sameRentalShareAs(*base)
                                           : !entry.settings.sameAs(*base)) {
            changed = true;
        }
        if (!changes.isEmpty() && changes.last()->effective == entry.effective) {
            changes.last() = &entry;
        } else {
            changes.append(&entry);
        }
    }

    QList<domain::PropertyCostPeriod> periods;
    if (base) {
        PropertyCostSettings current = *base;
        LocalDate currentStart = start;
        for (const PropertyCostHistoryEntry* entry : changes) {
            if (entry->settings.method() == current.method() &&
                entry->settings.percentage() == current.percentage()) {
                continue;
            }
            periods.append({currentStart, dayBefore(entry->effective), current});
            current = entry->settings;
            currentStart = entry->effective;
        }
        periods.append({currentStart, end, current});
    }

    std::optional<PropertyCostCategoryOverride> choices;
    if (options.category) {
        auto read = categoryOverride(portfolioId, propertyId, *options.category);
        if (!read) {
            return std::unexpected(read.error());
        }
        choices = std::move(*read);
    }

    std::optional<PropertyCostSettings> effective = base;
    if (effective && choices && choices->reimbursement) {
        const PropertyCostCategoryOverride flagsOnly{.reimbursement = choices->reimbursement,
                                                     .includePrincipal = choices->includePrincipal};
        effective = flagsOnly.apply(*effective);
    }
    const bool changesWithinPeriod = changed || (effective && !effective->isValid());
    return domain::PropertyCostDefaults{
        .settings = changesWithinPeriod ? std::nullopt : effective,
        .changesWithinPeriod = changesWithinPeriod,
        .categoryChoices = std::move(choices),
        .periods = std::move(periods),
    };
}

PropertyCostSettingsResult<std::optional<PropertyCostCategoryOverride>>
PropertyCostSettingsStore::categoryOverride(const domain::DomainId& portfolioId,
                                            const domain::DomainId& propertyId,
                                            PropertyCostCategory category) const {
    const auto events = audit_->forCorrelation(propertyId);
    if (events.isRejected()) {
        return costFailure(CostFailure::Kind::state, "property_cost_defaults_unavailable");
    }
    QList<AuditEvent> kept;
    for (const AuditEvent& event : events.value()) {
        if (event.entityType() == costCategoryEntity) {
            kept.append(event);
        }
    }
    std::stable_sort(kept.begin(), kept.end(), recordedBefore);
    for (const AuditEvent& event : kept) {
        if (!costEventBelongs(event, portfolioId, propertyId)) {
            return costFailure(CostFailure::Kind::state, "property_cost_defaults_scope");
        }
    }
    std::optional<PropertyCostCategoryOverride> folded;
    for (const AuditEvent& event : kept) {
        auto decoded = PropertyCostCategoryOverride::decode(event.metadata().entries());
        if (!decoded) {
            return std::unexpected(CostFailure(CostFailure::Kind::format, decoded.error().message()));
        }
        if (decoded->first != category) {
            continue;
        }
        const PropertyCostCategoryOverride& next = decoded->second;
        if (!folded) {
            folded = PropertyCostCategoryOverride{};
        }
        if (next.method) {
            folded->method = next.method;
            folded->percentage = next.percentage;
        }
        if (next.reimbursement) {
            folded->reimbursement = next.reimbursement;
            folded->includePrincipal = next.includePrincipal;
        }
    }
    return folded;
}

PropertyCostSettingsResult<bool> PropertyCostSettingsStore::save(
    const LocalDate& effectiveFrom, const domain::DomainId& eventId,
    const domain::Instant& occurredAt, const domain::DomainId& portfolioId,
    const domain::DomainId& propertyId, const PropertyCostSettings& settings) const {
    if (!settings.isValid()) {
        return costFailure(CostFailure::Kind::format, "Invalid property cost settings");
    }
    const auto current = at(portfolioId, propertyId, effectiveFrom);
    if (!current) {
        return std::unexpected(current.error());
    }
    if (*current && (*current)->sameAs(settings)) {
        return false;
    }
    auto metadata = safeCostMetadata(settings.metadata(effectiveFrom));
    if (!metadata) {
        return costFailure(CostFailure::Kind::format, "Invalid property cost settings metadata");
    }
    const AuditEvent event(eventId, portfolioId, occurredAt, domain::AuditActorKind::user,
                           domain::AuditActionKind::settingsUpdated, costSettingsEntity, propertyId,
                           propertyId, std::move(*metadata));
    if (!audit_->append(event).isSuccess()) {
        return costFailure(CostFailure::Kind::state, "property_cost_settings_save_failed");
    }
    return true;
}

PropertyCostSettingsResult<void> PropertyCostSettingsStore::rememberCategory(
    const PropertyCostCategoryOverride& choice, const domain::DomainId& eventId,
    const domain::Instant& occurredAt, const domain::DomainId& portfolioId,
    const domain::DomainId& propertyId) const {
    if (!choice.validFor(PropertyCostCategory::utilities)) {
        return costFailure(CostFailure::Kind::format, "Invalid category default");
    }
    auto metadata = safeCostMetadata(choice.metadata(PropertyCostCategory::utilities));
    if (!metadata) {
        return costFailure(CostFailure::Kind::format, "Invalid category default");
    }
    const AuditEvent event(eventId, portfolioId, occurredAt, domain::AuditActorKind::user,
                           domain::AuditActionKind::settingsUpdated, costCategoryEntity, propertyId,
                           propertyId, std::move(*metadata));
    if (!audit_->append(event).isSuccess()) {
        return costFailure(CostFailure::Kind::state, "category_default_save_failed");
    }
    return {};
}

}  // namespace corvel::workflows
