#pragma once

#include "corvel_domain/audit/audit_event.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/instant.h"
#include "corvel_domain/core/local_date.h"
#include "corvel_domain/properties/property_cost_defaults.h"

#include <QList>
#include <QString>

#include <expected>
#include <optional>
#include <utility>

namespace corvel::data {
class SqlAuditEventRepository;
}

namespace corvel::workflows {

// Why a cost-settings read or write failed. The message is the refusal's stable text
// ("property_cost_settings_scope", "Invalid cost period", ...); a stored event whose metadata
// does not decode passes the decoder's own message on as a format failure.
class PropertyCostSettingsFailure {
public:
    enum class Kind { state, argument, format };

    PropertyCostSettingsFailure(Kind kind, QString message)
        : kind_(kind), message_(std::move(message)) {}

    Kind kind() const { return kind_; }
    const QString& message() const { return message_; }

    friend bool operator==(const PropertyCostSettingsFailure&,
                           const PropertyCostSettingsFailure&) = default;

private:
    Kind kind_;
    QString message_;
};

template <typename T>
using PropertyCostSettingsResult = std::expected<T, PropertyCostSettingsFailure>;

// One saved change of a listing's cost settings and the date it applies from.
struct PropertyCostHistoryEntry {
    domain::LocalDate effective;
    domain::AuditEvent event;
    domain::PropertyCostSettings settings;
};

// The dated cost settings of a listing, kept as append-only "settingsUpdated" audit events
// (the listing id is the entity and correlation id). Among several entries the one with the
// latest effective date not after the asked date wins; equal dates go to the later recording,
// then the higher event id. A malformed stored event fails the read rather than being skipped,
// since skipping it would silently change which settings are in force. Holds no state; runs in
// the caller's transaction.
class PropertyCostSettingsStore {
public:
    explicit PropertyCostSettingsStore(const data::SqlAuditEventRepository& audit)
        : audit_(&audit) {}

    struct PeriodOptions {
        std::optional<domain::PropertyCostCategory> category;
        bool rentalShareOnly = false;
    };

    // Oldest first.
    PropertyCostSettingsResult<QList<PropertyCostHistoryEntry>> history(
        const domain::DomainId& portfolioId, const domain::DomainId& propertyId) const;
    PropertyCostSettingsResult<std::optional<domain::PropertyCostSettings>> at(
        const domain::DomainId& portfolioId, const domain::DomainId& propertyId,
        const domain::LocalDate& date) const;
    // The inclusive period start..end.
    PropertyCostSettingsResult<domain::PropertyCostDefaults> forPeriod(
        const domain::DomainId& portfolioId, const domain::DomainId& propertyId,
        const domain::LocalDate& start, const domain::LocalDate& end,
        const PeriodOptions& options) const;
    PropertyCostSettingsResult<domain::PropertyCostDefaults> forPeriod(
        const domain::DomainId& portfolioId, const domain::DomainId& propertyId,
        const domain::LocalDate& start, const domain::LocalDate& end) const {
        return forPeriod(portfolioId, propertyId, start, end, PeriodOptions{});
    }
    // The category's choices folded over its events, or none without any.
    PropertyCostSettingsResult<std::optional<domain::PropertyCostCategoryOverride>>
    categoryOverride(const domain::DomainId& portfolioId, const domain::DomainId& propertyId,
                     domain::PropertyCostCategory category) const;

    // Records the settings from a date; writes nothing when the same settings are already in
    // force on that date. The value tells whether an event was appended.
    PropertyCostSettingsResult<bool> save(const domain::LocalDate& effectiveFrom,
                                          const domain::DomainId& eventId,
                                          const domain::Instant& occurredAt,
                                          const domain::DomainId& portfolioId,
                                          const domain::DomainId& propertyId,
                                          const domain::PropertyCostSettings& settings) const;
    // Records the owner's choice for utility costs.
    PropertyCostSettingsResult<void> rememberCategory(
        const domain::PropertyCostCategoryOverride& choice, const domain::DomainId& eventId,
        const domain::Instant& occurredAt, const domain::DomainId& portfolioId,
        const domain::DomainId& propertyId) const;

private:
    const data::SqlAuditEventRepository* audit_;
};

}  // namespace corvel::workflows
