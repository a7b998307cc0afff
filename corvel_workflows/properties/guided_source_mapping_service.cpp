#include "corvel_workflows/properties/guided_source_mapping_service.h"

#include "corvel_data/imports/sql_import_repository.h"
#include "corvel_data/repositories/sql_property_scope_repository.h"
#include "corvel_domain/imports/import_commands.h"

#include <QRegularExpression>

#include <algorithm>

namespace corvel::workflows {

namespace {

using domain::DomainId;
using domain::ImportListingMappingRecord;
using domain::ImportMappingState;
using domain::ImportMappingStatus;
using GuidedKind = GuidedSourceMappingFailureKind;

const QString guidedAirbnbKey = QStringLiteral("airbnb");

GuidedSourceMappingFailure guidedFailure(GuidedKind kind, const char* code,
                                         std::optional<DomainId> editProperty = std::nullopt) {
    return {kind, QString::fromLatin1(code), false, std::move(editProperty)};
}

template <typename Failure>
GuidedSourceMappingFailure guidedPassedOn(GuidedKind kind, const Failure& failure,
                                          std::optional<DomainId> editProperty = std::nullopt) {
    return {kind, failure.code(), failure.retryable(), std::move(editProperty)};
}

template <typename T>
SourceMappingResult<T> guidedRefusal(const char* code) {
    return SourceMappingRejected<T>(SourceMappingFailure(QString::fromLatin1(code), false));
}

template <typename T, typename Failure>
SourceMappingResult<T> guidedRefusalFrom(const Failure& failure) {
    return SourceMappingRejected<T>(SourceMappingFailure(failure.code(), failure.retryable()));
}

bool guidedActive(const ImportListingMappingRecord& record) {
    return record.fields().status == ImportMappingStatus::active;
}

bool guidedSameSource(const ImportListingMappingRecord& record,
                      const GuidedSourceMappingHandoff& handoff) {
    return record.fields().sourceProfileId == handoff.sourceProfileId &&
           record.fields().sourceListingKey == handoff.sourceListingKey;
}

std::optional<GuidedSourceMappingFailure> guidedHandoffInvalid(
    const GuidedSourceMappingHandoff& handoff) {
    if (handoff.sourceProfileId.isEmpty() ||
        handoff.sourceProfileId != handoff.sourceProfileId.trimmed()) {
        return guidedFailure(GuidedKind::invalidHandoff, "guided_mapping_profile_identity_invalid");
    }
    static const QRegularExpression listingKey(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{64}")));
    if (!listingKey.match(handoff.sourceListingKey).hasMatch()) {
        return guidedFailure(GuidedKind::invalidHandoff, "guided_mapping_listing_identity_invalid");
    }
    return std::nullopt;
}

// The one active mapping of the handoff's source listing, or none when there is not exactly one.
std::optional<ImportListingMappingRecord> guidedCurrentMapping(
    const QList<SourceMappingDescriptor>& descriptors, const GuidedSourceMappingHandoff& handoff) {
    std::optional<ImportListingMappingRecord> found;
    int count = 0;
    for (const SourceMappingDescriptor& descriptor : descriptors) {
        if (guidedActive(descriptor.record) && guidedSameSource(descriptor.record, handoff)) {
            ++count;
            found = descriptor.record;
        }
    }
    return count == 1 ? found : std::nullopt;
}

std::optional<GuidedSourceMappingFailure> guidedAuthorityStale(
    const QList<SourceMappingDescriptor>& descriptors, const GuidedSourceMappingHandoff& handoff) {
    if (handoff.expectedMappingId) {
        int withId = 0;
        const ImportListingMappingRecord* expected = nullptr;
        for (const SourceMappingDescriptor& descriptor : descriptors) {
            if (descriptor.record.fields().id == *handoff.expectedMappingId) {
                ++withId;
                expected = &descriptor.record;
            }
        }
        if (withId != 1 || !guidedActive(*expected) || !guidedSameSource(*expected, handoff)) {
            return guidedFailure(GuidedKind::staleReloadRequired,
                                 "guided_mapping_handoff_authority_stale");
        }
    }
    QList<DomainId> active;
    for (const SourceMappingDescriptor& descriptor : descriptors) {
        if (guidedActive(descriptor.record) && guidedSameSource(descriptor.record, handoff)) {
            active.append(descriptor.record.fields().id);
        }
    }
    if (active.size() > 1 ||
        (handoff.expectedMappingId &&
         (active.size() != 1 || active.first() != *handoff.expectedMappingId))) {
        return guidedFailure(GuidedKind::staleReloadRequired,
                             "guided_mapping_handoff_authority_ambiguous");
    }
    return std::nullopt;
}

bool guidedProfileUsable(const GuidedSourceMappingProfileLookup& lookup, const QString& profileId) {
    const auto* found = std::get_if<GuidedSourceMappingProfileFound>(&lookup);
    return found != nullptr && found->metadata.profileId == profileId && found->metadata.current &&
           found->metadata.supported;
}

}  // namespace

std::optional<GuidedSourceMappingPlatformChoice>
GuidedSourceMappingPropertyChoice::selectedPlatform() const {
    for (const GuidedSourceMappingPlatformChoice& choice : platformChoices) {
        if (choice.selected) {
            return choice;
        }
    }
    return std::nullopt;
}

GuidedSourceMappingService::GuidedSourceMappingService(
    DomainId portfolioId, data::SqlImportRepository& imports,
    const data::SqlPropertyScopeRepository& properties,
    const ImportRepositorySourceMappingReads& reads, const GuidedSourceMappingProfiles& profiles)
    : portfolioId_(std::move(portfolioId)),
      imports_(&imports),
      properties_(&properties),
      reads_(&reads),
      profiles_(&profiles),
      mappings_(imports, properties, reads),
      ownerToken_(std::make_shared<int>(0)) {}

GuidedSourceMappingLoadResult GuidedSourceMappingService::load(
    const GuidedSourceMappingLoadCommand& command) const {
    const auto unavailable = [](GuidedSourceMappingFailure failure) {
        return GuidedSourceMappingLoadUnavailable{std::move(failure)};
    };
    if (command.portfolioId != portfolioId_) {
        return unavailable(
            guidedFailure(GuidedKind::inactivePortfolio, "guided_mapping_active_portfolio_required"));
    }
    const GuidedSourceMappingHandoff& handoff = command.handoff;
    if (auto invalid = guidedHandoffInvalid(handoff)) {
        return unavailable(std::move(*invalid));
    }
    const GuidedSourceMappingProfileLookup lookup =
        profiles_->currentForProfileId(handoff.sourceProfileId);
    if (const auto* missing = std::get_if<GuidedSourceMappingProfileUnavailable>(&lookup)) {
        return unavailable({GuidedKind::unsupportedProfile, missing->code, false, std::nullopt});
    }
    if (!guidedProfileUsable(lookup, handoff.sourceProfileId)) {
        return unavailable(guidedFailure(GuidedKind::unsupportedProfile,
                                         "guided_mapping_profile_not_current_supported"));
    }
    const auto properties = properties_->properties(portfolioId_, true);
    if (properties.isRejected()) {
        return unavailable(guidedPassedOn(GuidedKind::unavailableAuthority, properties.failure()));
    }
    QList<domain::PropertyRecord> candidates;
    for (const domain::PropertyRecord& property : properties.value()) {
        if (property.portfolio_id == portfolioId_ && !property.archived_at) {
            candidates.append(property);
        }
    }
    std::ranges::stable_sort(candidates, [](const auto& a, const auto& b) {
        const QString x = a.display_name.toLower();
        const QString y = b.display_name.toLower();
        return x != y ? x < y : a.id.text() < b.id.text();
    });

    QList<GuidedSourceMappingPropertyChoice> choices;
    for (const domain::PropertyRecord& property : candidates) {
        const auto platforms = properties_->platformsForProperty(portfolioId_, property.id);
        if (platforms.isRejected()) {
            return unavailable(
                guidedPassedOn(GuidedKind::unavailableAuthority, platforms.failure(), property.id));
        }
        GuidedSourceMappingPropertyChoice choice{property.id, property.display_name, {}};
        bool hasAirbnb = false;
        for (const domain::PropertyListingPlatformRecord& platform : platforms.value()) {
            if (platform.archived_at || platform.portfolio_id != portfolioId_ ||
                platform.property_id != property.id) {
                continue;
            }
            const bool airbnb = platform.platform_key == guidedAirbnbKey;
            hasAirbnb = hasAirbnb || airbnb;
            choice.platformChoices.append({platform.platform_key, platform.display_label, airbnb});
        }
        if (!hasAirbnb) {
            continue;
        }
        std::ranges::stable_sort(choice.platformChoices, [](const auto& a, const auto& b) {
            return a.displayLabel.toLower() < b.displayLabel.toLower();
        });
        choices.append(std::move(choice));
    }
    if (choices.isEmpty()) {
        return unavailable(
            guidedFailure(GuidedKind::noEligibleProperty, "guided_mapping_no_eligible_property"));
    }

    const auto mappings = reads_->mappings(portfolioId_, true);
    if (mappings.isRejected()) {
        return unavailable(guidedPassedOn(GuidedKind::unavailableAuthority, mappings.failure()));
    }
    if (auto stale = guidedAuthorityStale(mappings.value(), handoff)) {
        return unavailable(std::move(*stale));
    }
    const std::optional<ImportListingMappingRecord> current =
        guidedCurrentMapping(mappings.value(), handoff);
    std::optional<SourceMappingFutureImpact> impact;
    if (current) {
        const SourceMappingDescriptor* descriptor = nullptr;
        for (const SourceMappingDescriptor& held : mappings.value()) {
            if (held.record.fields().id == current->fields().id) {
                descriptor = &held;
            }
        }
        const auto asked = reads_->futureImpact({portfolioId_, *descriptor});
        if (asked.isRejected()) {
            return unavailable(guidedPassedOn(GuidedKind::unavailableAuthority, asked.failure()));
        }
        impact = asked.value();
    }

    const auto offered = [&](const std::optional<DomainId>& id) {
        return id &&
               std::ranges::any_of(choices, [&](const auto& c) { return c.propertyId == *id; });
    };
    std::optional<DomainId> preselected;
    if (offered(handoff.proposedPropertyId)) {
        preselected = handoff.proposedPropertyId;
    } else if (current && offered(current->fields().propertyId)) {
        preselected = current->fields().propertyId;
    } else if (choices.size() == 1) {
        preselected = choices.first().propertyId;
    }
    return GuidedSourceMappingReady{
        GuidedSourceMappingSession{ownerToken_, portfolioId_, handoff,
                                   std::get<GuidedSourceMappingProfileFound>(lookup).metadata,
                                   current, std::move(choices), std::move(preselected), impact}};
}

GuidedSourceMappingResolutionResult GuidedSourceMappingService::save(
    const GuidedSourceMappingSaveCommand& command) {
    const auto unavailable = [](GuidedSourceMappingFailure failure) {
        return GuidedSourceMappingResolutionUnavailable{std::move(failure)};
    };
    const GuidedSourceMappingSession& session = command.session;
    const DomainId& chosen = command.propertyId;
    if (session.ownerToken != ownerToken_ || session.portfolioId != portfolioId_) {
        return unavailable(
            guidedFailure(GuidedKind::staleReloadRequired, "guided_mapping_session_reload_required"));
    }
    const auto choice = std::ranges::find_if(session.propertyChoices,
                                             [&](const auto& c) { return c.propertyId == chosen; });
    if (choice == session.propertyChoices.end() || !choice->selectedPlatform() ||
        choice->selectedPlatform()->platformKey != guidedAirbnbKey) {
        return unavailable(guidedFailure(GuidedKind::propertyUnavailable,
                                         "guided_mapping_property_not_eligible", chosen));
    }

    // The chosen listing must still be eligible now.
    if (!guidedProfileUsable(profiles_->currentForProfileId(session.handoff.sourceProfileId),
                             session.handoff.sourceProfileId)) {
        return unavailable(
            guidedFailure(GuidedKind::unsupportedProfile, "guided_mapping_profile_reload_required"));
    }
    const auto property = properties_->propertyById(portfolioId_, chosen);
    if (property.isRejected()) {
        return unavailable(guidedPassedOn(GuidedKind::propertyUnavailable, property.failure(), chosen));
    }
    if (property.value().portfolio_id != portfolioId_ || property.value().archived_at) {
        return unavailable(guidedFailure(GuidedKind::propertyUnavailable,
                                         "guided_mapping_property_unavailable", chosen));
    }
    const auto platforms = properties_->platformsForProperty(portfolioId_, chosen);
    if (platforms.isRejected()) {
        return unavailable(guidedPassedOn(GuidedKind::unavailableAuthority, platforms.failure(), chosen));
    }
    if (!std::ranges::any_of(
            platforms.value(), [&](const domain::PropertyListingPlatformRecord& p) {
                return !p.archived_at && p.portfolio_id == portfolioId_ &&
                       p.property_id == chosen && p.platform_key == guidedAirbnbKey;
            })) {
        return unavailable(guidedFailure(GuidedKind::platformNotConfigured,
                                         "guided_mapping_property_platform_not_configured",
                                         chosen));
    }

    const auto mappings = reads_->mappings(portfolioId_, true);
    if (mappings.isRejected()) {
        return unavailable(guidedPassedOn(GuidedKind::unavailableAuthority, mappings.failure()));
    }
    const std::optional<ImportListingMappingRecord> current =
        guidedCurrentMapping(mappings.value(), session.handoff);
    const auto& held = session.currentMapping;
    if (current.has_value() != held.has_value() ||
        (current && (current->fields().id != held->fields().id ||
                     current->fields().version != held->fields().version))) {
        return unavailable(
            guidedFailure(GuidedKind::staleReloadRequired, "guided_mapping_authority_reload_required"));
    }

    domain::SaveImportListingMappingCommand write{
        .context = {portfolioId_, command.changedAt},
        .sourceProfileId = session.handoff.sourceProfileId,
        .sourceListingKey = session.handoff.sourceListingKey,
        .propertyId = chosen,
        .state = ImportMappingState::confirmed,
        .userConfirmed = true,
        .sourceProvenance = QStringLiteral("guided-import-property-platform-confirmed"),
        .expectedMappingId = std::nullopt,
        .expectedVersion = std::nullopt,
    };
    std::optional<DomainId> kept;
    bool writes = true;
    if (current) {
        const auto& fields = current->fields();
        if (fields.propertyId == chosen && fields.mappingState == ImportMappingState::confirmed &&
            fields.userConfirmed) {
            writes = false;
            kept = fields.id;
        } else {
            const SourceMappingDescriptor* descriptor = nullptr;
            for (const SourceMappingDescriptor& one : mappings.value()) {
                if (one.record.fields().id == fields.id) {
                    descriptor = &one;
                }
            }
            const auto impact = reads_->futureImpact({portfolioId_, *descriptor});
            if (impact.isRejected()) {
                return unavailable(guidedPassedOn(GuidedKind::unavailableAuthority, impact.failure()));
            }
            if (!session.impact || *session.impact != impact.value()) {
                return unavailable(guidedFailure(GuidedKind::staleReloadRequired,
                                                 "guided_mapping_impact_reload_required"));
            }
            write.sourceProvenance = QStringLiteral("guided-import-destination-remap-confirmed");
            write.expectedMappingId = fields.id;
            write.expectedVersion = fields.version;
        }
    }
    if (writes) {
        const auto saved = imports_->saveMapping(write);
        if (saved.isRejected()) {
            const bool conflict =
                saved.failure().kind() == domain::ImportPersistenceFailureKind::conflict;
            return unavailable(guidedPassedOn(
                conflict ? GuidedKind::staleReloadRequired : GuidedKind::persistence, saved.failure()));
        }
        kept = saved.value().fields().id;
    }

    // Read back: exactly one active mapping of the source listing, the one just saved or kept.
    const auto after = imports_->listingMappings(portfolioId_, true);
    if (after.isSuccess()) {
        QList<ImportListingMappingRecord> active;
        for (const ImportListingMappingRecord& record : after.value()) {
            if (guidedActive(record) && record.fields().portfolioId == portfolioId_ &&
                guidedSameSource(record, session.handoff)) {
                active.append(record);
            }
        }
        if (active.size() == 1 && active.first().fields().id == *kept) {
            return GuidedSourceMappingSaved{};
        }
    }
    return unavailable(
        guidedFailure(GuidedKind::staleReloadRequired, "guided_mapping_saved_authority_reload_required"));
}

SourceMappingResult<QList<GuidedSourceMappingManagementItem>>
GuidedSourceMappingService::managementItems() const {
    using Items = QList<GuidedSourceMappingManagementItem>;
    const auto mappings = reads_->mappings(portfolioId_, false);
    if (mappings.isRejected()) {
        return guidedRefusalFrom<Items>(mappings.failure());
    }
    const auto properties = properties_->properties(portfolioId_, true);
    if (properties.isRejected()) {
        return guidedRefusalFrom<Items>(properties.failure());
    }
    Items items;
    for (const SourceMappingDescriptor& descriptor : mappings.value()) {
        const auto& fields = descriptor.record.fields();
        const domain::PropertyRecord* property = nullptr;
        if (fields.propertyId) {
            for (const domain::PropertyRecord& one : properties.value()) {
                if (one.id == *fields.propertyId) {
                    property = &one;
                }
            }
        }
        const bool known = std::holds_alternative<GuidedSourceMappingProfileFound>(
            profiles_->currentForProfileId(fields.sourceProfileId));
        const bool missing = property == nullptr || property->archived_at.has_value();
        items.append({
            fields.id,
            fields.version,
            property ? property->display_name : QStringLiteral("Rental listing unavailable"),
            known ? QStringLiteral("Airbnb") : QStringLiteral("Import source"),
            fields.sourceListingKey.size() < 8 ? QStringLiteral("unavailable")
                                               : fields.sourceListingKey.right(8),
            missing || fields.mappingState != ImportMappingState::confirmed,
        });
    }
    std::ranges::stable_sort(items, [](const auto& a, const auto& b) {
        const QString x = a.propertyLabel.toLower();
        const QString y = b.propertyLabel.toLower();
        if (x != y) {
            return x < y;
        }
        const QString s = a.sourceLabel.toLower();
        const QString t = b.sourceLabel.toLower();
        return s != t ? s < t : a.mappingId.text() < b.mappingId.text();
    });
    return SourceMappingSuccess<Items>(std::move(items));
}

SourceMappingResult<QList<GuidedSourceMappingPropertyChoice>>
GuidedSourceMappingService::managementDestinationChoices(const DomainId& mappingId) const {
    using Choices = QList<GuidedSourceMappingPropertyChoice>;
    const auto mappings = reads_->mappings(portfolioId_, true);
    if (mappings.isRejected()) {
        return guidedRefusalFrom<Choices>(mappings.failure());
    }
    const ImportListingMappingRecord* mapping = nullptr;
    int count = 0;
    for (const SourceMappingDescriptor& descriptor : mappings.value()) {
        if (guidedActive(descriptor.record) && descriptor.record.fields().id == mappingId) {
            ++count;
            mapping = &descriptor.record;
        }
    }
    if (count != 1) {
        return guidedRefusal<Choices>("source_mapping_not_found");
    }
    const auto& fields = mapping->fields();
    const auto loaded =
        load({portfolioId_,
              {fields.sourceProfileId, fields.sourceListingKey, fields.id, fields.propertyId}});
    if (const auto* failed = std::get_if<GuidedSourceMappingLoadUnavailable>(&loaded)) {
        return SourceMappingRejected<Choices>(
            SourceMappingFailure(failed->failure.code, failed->failure.retryable));
    }
    return SourceMappingSuccess<Choices>(
        std::get<GuidedSourceMappingReady>(loaded).session.propertyChoices);
}

SourceMappingResult<SourceMappingChangePreview> GuidedSourceMappingService::previewManagementChange(
    const GuidedSourceMappingManagementPreviewCommand& command) {
    using Preview = SourceMappingChangePreview;
    const bool remap = command.operation == SourceMappingChangeOperation::remap;
    if (remap != command.targetPropertyId.has_value()) {
        return guidedRefusal<Preview>("guided_mapping_management_target_invalid");
    }
    const auto mappings = reads_->mappings(portfolioId_, true);
    if (mappings.isRejected()) {
        return guidedRefusalFrom<Preview>(mappings.failure());
    }
    const SourceMappingDescriptor* mapping = nullptr;
    int count = 0;
    for (const SourceMappingDescriptor& descriptor : mappings.value()) {
        if (guidedActive(descriptor.record) && descriptor.record.fields().id == command.mappingId) {
            ++count;
            mapping = &descriptor;
        }
    }
    if (count != 1) {
        return guidedRefusal<Preview>("source_mapping_not_found");
    }
    if (mapping->record.fields().version != command.expectedVersion) {
        return guidedRefusal<Preview>("source_mapping_stale_reload_required");
    }
    if (command.targetPropertyId) {
        const auto choices = managementDestinationChoices(command.mappingId);
        if (choices.isRejected()) {
            return SourceMappingRejected<Preview>(choices.failure());
        }
        if (!std::ranges::any_of(choices.value(), [&](const auto& c) {
                return c.propertyId == *command.targetPropertyId;
            })) {
            return guidedRefusal<Preview>("guided_mapping_property_not_eligible");
        }
    }
    auto preview = mappings_.previewChange({
        portfolioId_,
        command.mappingId,
        command.expectedVersion,
        command.operation,
        remap ? std::optional(mapping->identity) : std::nullopt,
        command.targetPropertyId,
        command.requestId,
    });
    if (preview.isSuccess()) {
        previews_.insert(preview.value().token, preview.value());
    }
    return preview;
}

SourceMappingResult<std::optional<ImportListingMappingRecord>>
GuidedSourceMappingService::confirmManagementChange(
    const GuidedSourceMappingManagementConfirmCommand& command) {
    using Confirmed = std::optional<ImportListingMappingRecord>;
    const auto issued = previews_.constFind(command.previewToken);
    if (issued == previews_.cend() || issued->descriptor.record.fields().id != command.mappingId ||
        issued->descriptor.record.fields().version != command.expectedVersion) {
        return guidedRefusal<Confirmed>("source_mapping_impact_preview_required");
    }
    if (const std::optional<DomainId> target = issued->targetPropertyId) {
        const auto choices = managementDestinationChoices(command.mappingId);
        if (choices.isRejected()) {
            return SourceMappingRejected<Confirmed>(choices.failure());
        }
        if (!std::ranges::any_of(choices.value(),
                                 [&](const auto& c) { return c.propertyId == *target; })) {
            return guidedRefusal<Confirmed>("guided_mapping_property_not_eligible");
        }
    }
    auto confirmed =
        mappings_.confirmChange({portfolioId_, command.mappingId, command.expectedVersion,
                                 command.previewToken, command.changedAt});
    if (confirmed.isSuccess()) {
        previews_.remove(command.previewToken);
    }
    return confirmed;
}

}  // namespace corvel::workflows
