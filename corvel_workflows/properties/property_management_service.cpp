#include "corvel_workflows/properties/property_management_service.h"

#include "corvel_data/database/portfolio_persistence_gateway.h"
#include "corvel_data/property_use/sql_property_use_repository.h"
#include "corvel_data/repositories/sql_property_scope_repository.h"
#include "corvel_domain/buildings/shared_building_configuration.h"
#include "corvel_domain/core/domain_id_generator.h"
#include "corvel_domain/properties/property_listing_platform_catalog.h"
#include "corvel_workflows/properties/property_cost_settings_store.h"

#include <QTimeZone>

#include <algorithm>
#include <expected>
#include <vector>

namespace corvel::workflows {

using domain::DomainId;
using domain::LocalDate;
using domain::PropertyRecord;
using domain::PropertyUseProfileRecord;

namespace {

using Failure = PropertyManagementFailure;

constexpr std::int64_t managementMaximumArea = 1'000'000'000'000;
// Areas in thousandths of a square foot or of a square metre compare exactly once scaled to
// 10^-8 square metres (9,290,304 and 100,000,000 per unit); both scales divided by their common
// factor 64 keep every product of a valid area within 64 bits.
constexpr std::int64_t managementSquareFootScale = 145'161;
constexpr std::int64_t managementSquareMetreScale = 1'562'500;

// Thrown inside the save's transaction once the failure to report has been recorded, so that
// everything of the save is rolled back.
struct AbortPropertyConfiguration {};

Failure managementFailure(const char* code, bool retryable = false) {
    return Failure(QString::fromLatin1(code), retryable);
}

template <typename StoreFailure>
Failure managementStoreFailure(const StoreFailure& failure) {
    return Failure(failure.code(), failure.retryable());
}

Failure managementUseFailure(const domain::PropertyUseFailure& failure) {
    const bool retryable = failure.cause()
                               ? failure.cause()->retryable()
                               : failure.kind() == domain::PropertyUseFailureKind::persistence;
    return Failure(failure.code(), retryable);
}

LocalDate managementLocalDate(const QDateTime& time) {
    return LocalDate::fromDateTime(time.toLocalTime());
}

LocalDate managementLocalDate(const domain::Instant& instant) {
    return managementLocalDate(
        QDateTime::fromMSecsSinceEpoch(instant.microsecondsSinceEpoch() / 1000, QTimeZone::utc()));
}

std::optional<std::int64_t> managementExactArea(std::int64_t milliunits, domain::AreaUnit unit) {
    std::int64_t scaled = 0;
    const std::int64_t scale = unit == domain::AreaUnit::squareFeet ? managementSquareFootScale
                                                                    : managementSquareMetreScale;
    if (__builtin_mul_overflow(milliunits, scale, &scaled)) {
        return std::nullopt;
    }
    return scaled;
}

bool managementSameArea(std::int64_t stored, domain::AreaUnit unit, std::int64_t squareFeet) {
    const auto a = managementExactArea(stored, unit);
    const auto b = managementExactArea(squareFeet, domain::AreaUnit::squareFeet);
    return a && b && *a == *b;
}

// The rental space counts as unchanged when both areas are equal, in whichever unit the
// profile holds them; only a real change of area writes a new profile.
bool managementSameSpace(const PropertyUseProfileRecord& profile,
                         const PropertyRentalSpaceSelection& space) {
    return managementSameArea(profile.total_area_milliunits, profile.area_unit,
                              space.totalAreaMilliunits) &&
           managementSameArea(profile.rental_area_milliunits, profile.area_unit,
                              space.rentedAreaMilliunits);
}

std::optional<Failure> managementInvalid(const SavePropertyCommand& command) {
    if (command.displayName.trimmed().isEmpty()) {
        return managementFailure("property_name_required");
    }
    if (command.timeZoneId.trimmed().isEmpty()) {
        return managementFailure("property_time_zone_required");
    }
    if (command.activeFrom && command.activeTo && command.activeTo->isBefore(*command.activeFrom)) {
        return managementFailure("property_active_dates_invalid");
    }
    if (command.propertyId.has_value() != command.expectedVersion.has_value()) {
        return managementFailure("property_version_invalid");
    }
    const auto platforms =
        domain::PropertyListingPlatformCatalog::validateDistinct(command.listingPlatforms);
    if (platforms.isRejected()) {
        return Failure(platforms.failure().code(), false);
    }
    const PropertyRentalSpaceSelection& space = command.rentalSpace;
    if (space.totalAreaMilliunits < 1 || space.totalAreaMilliunits > managementMaximumArea) {
        return managementFailure("property_total_area_invalid");
    }
    const bool partial = space.kind == PropertyRentalSpace::partialProperty;
    if (partial && (space.rentedAreaMilliunits < 1 ||
                    space.rentedAreaMilliunits >= space.totalAreaMilliunits)) {
        return managementFailure("property_partial_area_invalid");
    }
    if (!partial && space.rentedAreaMilliunits != space.totalAreaMilliunits) {
        return managementFailure("property_entire_area_invalid");
    }
    if (!command.costSettings.isValid() || command.costSettings.partialProperty() != partial) {
        return managementFailure("property_cost_settings_invalid");
    }
    return std::nullopt;
}

struct ConfiguredProperty {
    PropertyRecord property;
    std::optional<PropertyUseProfileRecord> useProfile;
    QList<domain::PropertyListingPlatformRecord> platforms;
    std::optional<domain::PropertyCostSettings> costSettings;
};

PropertyContractRecord managementContract(const ConfiguredProperty& configured) {
    return PropertyContractRecord(configured.property, configured.useProfile,
                                  configured.costSettings, configured.platforms);
}

bool managementPrecedes(const PropertyRecord& a, const PropertyRecord& b) {
    if (a.display_order != b.display_order) {
        return a.display_order < b.display_order;
    }
    const QString aName = a.display_name.toLower();
    const QString bName = b.display_name.toLower();
    if (aName != bName) {
        return aName < bName;
    }
    return a.id.text() < b.id.text();
}

// The listing with what is in force today; the first store that refuses ends the read.
std::expected<ConfiguredProperty, Failure> managementCurrent(
    data::PortfolioPersistenceGateway& gateway, const PropertyCostSettingsStore& costs,
    const PropertyRecord& property, const LocalDate& today) {
    const auto profile =
        gateway.propertyUse().profileAsOf(property.portfolio_id, property.id, today);
    if (profile.isRejected()) {
        return std::unexpected(managementUseFailure(profile.failure()));
    }
    const auto platforms =
        gateway.scopes().platformsForProperty(property.portfolio_id, property.id);
    if (platforms.isRejected()) {
        return std::unexpected(managementStoreFailure(platforms.failure()));
    }
    const auto settings = costs.at(property.portfolio_id, property.id, today);
    if (!settings) {
        return std::unexpected(managementFailure("property_cost_settings_unavailable"));
    }
    return ConfiguredProperty{property, profile.value(), platforms.value(), *settings};
}

}  // namespace

PortfolioResultCode portfolioResultCodeForProperty(const QString& code) {
    if (code == u"property_name_required") {
        return PortfolioResultCode::propertyNameRequired;
    }
    if (code == u"property_time_zone_required") {
        return PortfolioResultCode::propertyTimeZoneRequired;
    }
    if (code == u"property_active_dates_invalid") {
        return PortfolioResultCode::propertyActiveDatesInvalid;
    }
    if (code == u"stale_edit_reload_required" || code == u"lifecycle_preview_stale") {
        return PortfolioResultCode::staleEditReloadRequired;
    }
    if (code == u"property_preview_required" || code == u"surviving_references" ||
        code == u"hard_delete_policy_denied") {
        return PortfolioResultCode::propertyLinkedRecordsRequirePreview;
    }
    return PortfolioResultCode::crossFeatureCapabilityUnavailable;
}

PropertyManagementService::PropertyManagementService(data::PortfolioPersistenceGateway& gateway,
                                                     QString currencyCode, Clock clock)
    : gateway_(&gateway), currencyCode_(std::move(currencyCode)), clock_(std::move(clock)) {
    if (!clock_) {
        clock_ = [] { return QDateTime::currentDateTime(); };
    }
}

PropertyManagementResult<QList<PropertyContractRecord>> PropertyManagementService::list(
    const DomainId& portfolioId) const {
    using Value = QList<PropertyContractRecord>;
    const auto stored = gateway_->scopes().properties(portfolioId, true);
    if (stored.isRejected()) {
        return PropertyManagementRejected<Value>(managementStoreFailure(stored.failure()));
    }
    QList<PropertyRecord> properties = stored.value();
    std::sort(properties.begin(), properties.end(), managementPrecedes);
    const PropertyCostSettingsStore costs(gateway_->auditEvents());
    const LocalDate today = managementLocalDate(clock_());
    Value records;
    for (const PropertyRecord& property : properties) {
        auto configured = managementCurrent(*gateway_, costs, property, today);
        if (!configured) {
            return PropertyManagementRejected<Value>(std::move(configured.error()));
        }
        records.append(managementContract(*configured));
    }
    return PropertyManagementSuccess<Value>(std::move(records));
}

PropertyManagementResult<PropertyContractRecord> PropertyManagementService::propertyById(
    const DomainId& portfolioId, const DomainId& propertyId) const {
    const auto stored = gateway_->scopes().propertyById(portfolioId, propertyId);
    if (stored.isRejected()) {
        return PropertyManagementRejected<PropertyContractRecord>(
            managementStoreFailure(stored.failure()));
    }
    const PropertyCostSettingsStore costs(gateway_->auditEvents());
    auto configured =
        managementCurrent(*gateway_, costs, stored.value(), managementLocalDate(clock_()));
    if (!configured) {
        return PropertyManagementRejected<PropertyContractRecord>(std::move(configured.error()));
    }
    return PropertyManagementSuccess<PropertyContractRecord>(managementContract(*configured));
}

PropertyManagementResult<PropertyContractRecord> PropertyManagementService::saveManaged(
    const SavePropertyCommand& command) const {
    using Result = PropertyManagementResult<PropertyContractRecord>;
    if (auto invalid = managementInvalid(command)) {
        return PropertyManagementRejected<PropertyContractRecord>(std::move(*invalid));
    }
    data::PortfolioPersistenceGateway& gateway = *gateway_;
    domain::DomainIdGenerator& ids = gateway.idGenerator();
    const PropertyCostSettingsStore costs(gateway.auditEvents());
    std::optional<Failure> recorded;
    auto fail = [&recorded](Failure failure) -> AbortPropertyConfiguration {
        recorded = std::move(failure);
        return AbortPropertyConfiguration{};
    };

    const auto outcome = gateway.run([&]() -> ConfiguredProperty {
        const LocalDate today = managementLocalDate(command.occurredAt);
        const LocalDate areaDate = !command.propertyId
                                       ? domain::initialPropertyAreaDate()
                                       : command.rentalSpaceEffectiveFrom.value_or(today);

        std::optional<PropertyUseProfileRecord> inForce;
        if (command.propertyId) {
            const auto read = gateway.propertyUse().profileAsOf(command.portfolioId,
                                                                *command.propertyId, areaDate);
            if (read.isRejected()) {
                throw fail(managementUseFailure(read.failure()));
            }
            inForce = read.value();
        }
        const bool unchanged = inForce && managementSameSpace(*inForce, command.rentalSpace);
        if (!unchanged && inForce && !inForce->period.start().isBefore(areaDate)) {
            throw fail(managementFailure("property_use_same_day_change_conflict"));
        }

        const auto saved = command.propertyId
                               ? gateway.scopes().updateProperty(domain::UpdatePropertyCommand{
                                     .portfolioId = command.portfolioId,
                                     .propertyId = *command.propertyId,
                                     .displayName = command.displayName,
                                     .nickname = command.nickname,
                                     .partialLocation = command.partialLocation,
                                     .timeZoneId = command.timeZoneId,
                                     .activeFrom = command.activeFrom,
                                     .activeTo = command.activeTo,
                                     .notes = command.notes,
                                     .displayOrder = command.displayOrder,
                                     .expectedVersion = *command.expectedVersion,
                                     .correlationId = command.correlationId,
                                     .time = command.occurredAt,
                                 })
                               : gateway.scopes().createProperty(domain::CreatePropertyCommand{
                                     .portfolioId = command.portfolioId,
                                     .displayName = command.displayName,
                                     .currencyCode = currencyCode_,
                                     .timeZoneId = command.timeZoneId,
                                     .correlationId = command.correlationId,
                                     .time = command.occurredAt,
                                     .nickname = command.nickname,
                                     .partialLocation = command.partialLocation,
                                     .activeFrom = command.activeFrom,
                                     .activeTo = command.activeTo,
                                     .notes = command.notes,
                                     .displayOrder = command.displayOrder,
                                 });
        if (saved.isRejected()) {
            throw fail(managementStoreFailure(saved.failure()));
        }
        ConfiguredProperty configured{saved.value(), inForce, {}, std::nullopt};
        const DomainId propertyId = configured.property.id;

        if (!unchanged) {
            const auto profile =
                gateway.propertyUse().saveProfile(domain::SavePropertyUseProfileCommand{
                    .portfolioId = command.portfolioId,
                    .propertyId = propertyId,
                    .totalAreaMilliunits = command.rentalSpace.totalAreaMilliunits,
                    .rentalAreaMilliunits = command.rentalSpace.rentedAreaMilliunits,
                    .areaUnit = domain::AreaUnit::squareFeet,
                    .dedicatedRental = inForce ? inForce->dedicated_rental : false,
                    .optionalPercentageBasisPoints =
                        inForce ? inForce->optional_percentage_basis_points : std::nullopt,
                    .percentageProvenance = inForce ? inForce->percentage_provenance : std::nullopt,
                    .notes = inForce ? inForce->notes : std::nullopt,
                    .sourceKind = domain::ConfigurationSourceKind::user,
                    .period = domain::EffectiveDatePeriod(areaDate, std::nullopt),
                    .correlationId = command.correlationId,
                    .time = command.occurredAt,
                    .replace = inForce.has_value(),
                });
            if (profile.isRejected()) {
                throw fail(managementUseFailure(profile.failure()));
            }
            configured.useProfile = profile.value();
        }

        const auto current = gateway.scopes().platformsForProperty(command.portfolioId, propertyId);
        if (current.isRejected()) {
            throw fail(managementStoreFailure(current.failure()));
        }
        const auto definitions =
            domain::PropertyListingPlatformCatalog::validateDistinct(command.listingPlatforms);
        if (definitions.isRejected()) {
            throw fail(Failure(definitions.failure().code(), false));
        }
        std::vector<domain::PropertyListingPlatformExpectation> expectations;
        for (const auto& record : current.value()) {
            expectations.push_back({record.id, record.platform_key, record.version});
        }
        std::vector<domain::DesiredPropertyListingPlatform> desired;
        for (const auto& definition : definitions.value()) {
            desired.push_back(
                domain::DesiredPropertyListingPlatform::fromDefinition(definition, ids.next()));
        }
        const auto replaced =
            gateway.scopes().replaceCurrentPlatforms(domain::ReplacePropertyListingPlatformsCommand{
                command.portfolioId, propertyId, configured.property.version,
                QList<domain::PropertyListingPlatformExpectation>(expectations.begin(),
                                                                  expectations.end()),
                QList<domain::DesiredPropertyListingPlatform>(desired.begin(), desired.end()),
                command.correlationId, command.occurredAt});
        if (replaced.isRejected()) {
            throw fail(managementStoreFailure(replaced.failure()));
        }
        configured.platforms = replaced.value().platforms;
        if (replaced.value().changed) {
            const auto reread = gateway.scopes().propertyById(command.portfolioId, propertyId);
            if (reread.isRejected()) {
                throw fail(managementStoreFailure(reread.failure()));
            }
            if (reread.value().version != replaced.value().propertyVersion) {
                throw fail(
                    managementFailure("property_listing_platform_property_refetch_stale", true));
            }
            configured.property = reread.value();
        }

        // A store refusal is no database error of its own: it rolls back as an internal failure.
        const auto history = costs.history(command.portfolioId, propertyId);
        if (!history) {
            throw fail(managementFailure("db_internal_failure"));
        }
        const LocalDate costDate = history->isEmpty()
                                       ? domain::initialPropertyAreaDate()
                                       : command.costSettingsEffectiveFrom.value_or(today);
        if (!costs.save(costDate, ids.next(), command.occurredAt, command.portfolioId, propertyId,
                        command.costSettings)) {
            throw fail(managementFailure("db_internal_failure"));
        }
        const auto inForceSettings = costs.at(command.portfolioId, propertyId, today);
        if (!inForceSettings) {
            throw fail(managementFailure("db_internal_failure"));
        }
        configured.costSettings = *inForceSettings;
        return configured;
    });
    if (recorded) {
        return PropertyManagementRejected<PropertyContractRecord>(std::move(*recorded));
    }
    if (outcome.isRejected()) {
        return PropertyManagementRejected<PropertyContractRecord>(
            Failure(outcome.failure().code(), outcome.failure().retryable()));
    }
    return Result(
        PropertyManagementSuccess<PropertyContractRecord>(managementContract(outcome.value())));
}

PortfolioContractResult<PropertyContractRecord> PropertyManagementService::save(
    const SavePropertyCommand& command) const {
    const QString operation =
        command.propertyId ? QStringLiteral("property_update") : QStringLiteral("property_create");
    const auto saved = saveManaged(command);
    if (saved.isRejected()) {
        return PortfolioContractRejected<PropertyContractRecord>(
            PortfolioContractFailure(portfolioResultCodeForProperty(saved.failure().code()),
                                     operation, saved.failure().retryable()));
    }
    return PortfolioContractSuccess<PropertyContractRecord>(saved.value());
}

}  // namespace corvel::workflows
