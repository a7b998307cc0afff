#pragma once

#include "corvel_workflows/properties/source_mapping_service.h"
#include "corvel_workflows/properties/source_mapping_types.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace corvel::data {
class SqlImportRepository;
class SqlPropertyScopeRepository;
}  // namespace corvel::data

namespace corvel::workflows {

// What the import hands over about a listing it could not place.
struct GuidedSourceMappingHandoff {
    QString sourceProfileId;
    // 64 lower-case hexadecimal characters.
    QString sourceListingKey;
    // The mapping the import saw, if any.
    std::optional<domain::DomainId> expectedMappingId;
    std::optional<domain::DomainId> proposedPropertyId;
};

struct GuidedSourceMappingLoadCommand {
    domain::DomainId portfolioId;
    GuidedSourceMappingHandoff handoff;
};

struct GuidedSourceMappingProfileMetadata {
    QString profileId;
    QString platformKey;
    QString platformLabel;
    bool current = false;
    bool supported = false;
};

struct GuidedSourceMappingProfileFound {
    GuidedSourceMappingProfileMetadata metadata;
};
struct GuidedSourceMappingProfileUnavailable {
    QString code;
};
using GuidedSourceMappingProfileLookup =
    std::variant<GuidedSourceMappingProfileFound, GuidedSourceMappingProfileUnavailable>;

// The certified profile catalogue as the guided step asks it.
class GuidedSourceMappingProfiles {
public:
    virtual ~GuidedSourceMappingProfiles() = default;
    virtual GuidedSourceMappingProfileLookup currentForProfileId(
        const QString& profileId) const = 0;
};

struct GuidedSourceMappingPlatformChoice {
    QString platformKey;
    QString displayLabel;
    bool selected = false;
};

struct GuidedSourceMappingPropertyChoice {
    domain::DomainId propertyId;
    QString displayName;
    // By lower-cased display label.
    QList<GuidedSourceMappingPlatformChoice> platformChoices;

    // The first selected platform choice, or none.
    std::optional<GuidedSourceMappingPlatformChoice> selectedPlatform() const;
};

// The guided state a load issues; only the service instance that issued it accepts it back.
struct GuidedSourceMappingSession {
    std::shared_ptr<const void> ownerToken;
    domain::DomainId portfolioId;
    GuidedSourceMappingHandoff handoff;
    GuidedSourceMappingProfileMetadata profile;
    std::optional<domain::ImportListingMappingRecord> currentMapping;
    QList<GuidedSourceMappingPropertyChoice> propertyChoices;
    std::optional<domain::DomainId> preselectedPropertyId;
    std::optional<SourceMappingFutureImpact> impact;
};

struct GuidedSourceMappingSaveCommand {
    GuidedSourceMappingSession session;
    domain::DomainId propertyId;
    domain::Instant changedAt;
};

struct GuidedSourceMappingManagementItem {
    domain::DomainId mappingId;
    qint64 mappingVersion = 0;
    QString propertyLabel;
    QString sourceLabel;
    QString listingKeyTail;
    bool needsAttention = false;
};

struct GuidedSourceMappingManagementPreviewCommand {
    domain::DomainId mappingId;
    qint64 expectedVersion = 0;
    SourceMappingChangeOperation operation = SourceMappingChangeOperation::remap;
    std::optional<domain::DomainId> targetPropertyId;
    domain::DomainId requestId;
};

struct GuidedSourceMappingManagementConfirmCommand {
    domain::DomainId mappingId;
    qint64 expectedVersion = 0;
    QString previewToken;
    domain::Instant changedAt;
};

enum class GuidedSourceMappingFailureKind {
    inactivePortfolio,
    invalidHandoff,
    unsupportedProfile,
    unavailableAuthority,
    noEligibleProperty,
    staleReloadRequired,
    propertyUnavailable,
    platformNotConfigured,
    persistence,
};

struct GuidedSourceMappingFailure {
    GuidedSourceMappingFailureKind kind;
    QString code;
    bool retryable = false;
    // The listing whose booking platforms the owner should edit.
    std::optional<domain::DomainId> editPropertyId;
};

struct GuidedSourceMappingReady {
    GuidedSourceMappingSession session;
};
struct GuidedSourceMappingLoadUnavailable {
    GuidedSourceMappingFailure failure;
};
using GuidedSourceMappingLoadResult =
    std::variant<GuidedSourceMappingReady, GuidedSourceMappingLoadUnavailable>;

struct GuidedSourceMappingSaved {};
struct GuidedSourceMappingResolutionUnavailable {
    GuidedSourceMappingFailure failure;
};
using GuidedSourceMappingResolutionResult =
    std::variant<GuidedSourceMappingSaved, GuidedSourceMappingResolutionUnavailable>;

// The guided step of an import that meets an unmapped listing, and the listing connections page:
// which rental listings may receive the source listing (only those with an active "airbnb"
// platform, the one certified source), which to propose, saving the owner's choice as a
// confirmed mapping, and the two-step change of a mapping through its own SourceMappingService.
// Guided states and previews are bound to this instance. Runs in the caller's transaction;
// never throws.
class GuidedSourceMappingService {
public:
    GuidedSourceMappingService(domain::DomainId portfolioId, data::SqlImportRepository& imports,
                               const data::SqlPropertyScopeRepository& properties,
                               const ImportRepositorySourceMappingReads& reads,
                               const GuidedSourceMappingProfiles& profiles);

    GuidedSourceMappingLoadResult load(const GuidedSourceMappingLoadCommand& command) const;
    GuidedSourceMappingResolutionResult save(const GuidedSourceMappingSaveCommand& command);

    SourceMappingResult<QList<GuidedSourceMappingManagementItem>> managementItems() const;
    SourceMappingResult<QList<GuidedSourceMappingPropertyChoice>> managementDestinationChoices(
        const domain::DomainId& mappingId) const;
    SourceMappingResult<SourceMappingChangePreview> previewManagementChange(
        const GuidedSourceMappingManagementPreviewCommand& command);
    SourceMappingResult<std::optional<domain::ImportListingMappingRecord>> confirmManagementChange(
        const GuidedSourceMappingManagementConfirmCommand& command);

private:
    domain::DomainId portfolioId_;
    data::SqlImportRepository* imports_;
    const data::SqlPropertyScopeRepository* properties_;
    const ImportRepositorySourceMappingReads* reads_;
    const GuidedSourceMappingProfiles* profiles_;
    SourceMappingService mappings_;
    std::shared_ptr<const void> ownerToken_;
    QHash<QString, SourceMappingChangePreview> previews_;
};

}  // namespace corvel::workflows
