#pragma once

#include "corvel_data/tests/imports/import_repository_fixture.h"
#include "corvel_domain/properties/property_listing_platform_catalog.h"
#include "corvel_workflows/properties/guided_source_mapping_service.h"
#include "corvel_workflows/properties/source_mapping_service.h"

#include <QList>

namespace corvel::workflows::testing {

// The mapping reads as the record workspace gives them, straight over the import repository.
class RepositoryMappingReads final : public ImportRepositorySourceMappingReads {
public:
    explicit RepositoryMappingReads(data::SqlImportRepository& imports) : imports_(&imports) {}

    SourceMappingQueryResult<QList<SourceMappingDescriptor>> mappings(
        const domain::DomainId& portfolioId, bool includeArchived) const override {
        using Descriptors = QList<SourceMappingDescriptor>;
        if (failing) {
            return SourceMappingQueryRejected<Descriptors>(
                SourceMappingQueryFailure(QStringLiteral("import_mapping_read_failed"), true));
        }
        const auto read = imports_->listingMappings(portfolioId, includeArchived);
        if (read.isRejected()) {
            return SourceMappingQueryRejected<Descriptors>(
                SourceMappingQueryFailure(read.failure().code(), read.failure().retryable()));
        }
        Descriptors descriptors;
        for (const auto& record : read.value()) {
            const QString profile = record.fields().sourceProfileId;
            const bool airbnb = profile.toLower().startsWith(QStringLiteral("airbnb"));
            descriptors.append({record,
                                {airbnb ? QStringLiteral("airbnb") : profile,
                                 airbnb ? QStringLiteral("Airbnb") : profile, profile, profile,
                                 record.fields().sourceListingKey}});
        }
        return SourceMappingQuerySuccess<Descriptors>(std::move(descriptors));
    }

    SourceMappingQueryResult<SourceMappingFutureImpact> futureImpact(
        const SourceMappingImpactQuery& query) const override {
        const auto& fields = query.descriptor.record.fields();
        const auto count = imports_->pendingPreviewCountForListing(
            query.portfolioId, fields.sourceListingKey, fields.sourceProfileId);
        if (count.isRejected()) {
            return SourceMappingQueryRejected<SourceMappingFutureImpact>(
                SourceMappingQueryFailure(count.failure().code(), count.failure().retryable()));
        }
        return SourceMappingQuerySuccess<SourceMappingFutureImpact>(
            {count.value(), count.value() > 0});
    }

    bool failing = false;

private:
    data::SqlImportRepository* imports_;
};

// The certified catalogue knows the two Airbnb profiles, both current and supported.
class CertifiedAirbnbProfiles final : public GuidedSourceMappingProfiles {
public:
    GuidedSourceMappingProfileLookup currentForProfileId(const QString& profileId) const override {
        if (profileId == QStringLiteral("airbnb_earnings_us_en") ||
            profileId == QStringLiteral("airbnb_reservations_us_en")) {
            return GuidedSourceMappingProfileFound{
                {profileId, QStringLiteral("airbnb"), QStringLiteral("Airbnb"), true, true}};
        }
        return GuidedSourceMappingProfileUnavailable{QStringLiteral("IMPORT_UNSUPPORTED_PROFILE")};
    }
};

class SourceMappingTest : public data::testing::ImportRepositoryTest {
protected:
    void SetUp() override {
        ImportRepositoryTest::SetUp();
        reads = std::make_unique<RepositoryMappingReads>(imports());
    }

    SourceMappingService mappingService() {
        return SourceMappingService(imports(), scopes(), *reads);
    }

    // Gives the listing exactly these current platforms (built-in keys).
    void platforms(const domain::DomainId& property, const QStringList& keys) {
        const auto current = scopes().platformsForProperty(portfolio, property).value();
        // The platform values are immutable, which QList's append cannot take; build vectors.
        std::vector<domain::PropertyListingPlatformExpectation> expectations;
        for (const auto& record : current) {
            expectations.push_back({record.id, record.platform_key, record.version});
        }
        std::vector<domain::DesiredPropertyListingPlatform> desired;
        for (const QString& key : keys) {
            desired.push_back(domain::DesiredPropertyListingPlatform::fromDefinition(
                *domain::PropertyListingPlatformCatalog::builtInForKey(key),
                gateway->idGenerator().next()));
        }
        const int version = scopes().propertyById(portfolio, property).value().version;
        const auto replaced = scopes().replaceCurrentPlatforms(
            {portfolio, property, version,
             QList<domain::PropertyListingPlatformExpectation>(expectations.begin(),
                                                               expectations.end()),
             QList<domain::DesiredPropertyListingPlatform>(desired.begin(), desired.end()),
             data::testing::scopeId(correlationText), data::testing::scopeInstant(importAt)});
        if (!replaced.isSuccess()) {
            throw std::runtime_error("platforms: " + replaced.failure().code().toStdString());
        }
    }

    std::unique_ptr<RepositoryMappingReads> reads;
    CertifiedAirbnbProfiles profiles;
};

}  // namespace corvel::workflows::testing
