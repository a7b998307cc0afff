#include "corvel_workflows/properties/source_mapping_service.h"

#include "corvel_data/imports/sql_import_repository.h"
#include "corvel_data/repositories/sql_property_scope_repository.h"
#include "corvel_domain/imports/import_commands.h"

#include <algorithm>

namespace corvel::workflows {

namespace {

using domain::ImportListingMappingRecord;
using domain::ImportMappingStatus;

template <typename T>
SourceMappingResult<T> mappingRefusal(const char* code) {
    return SourceMappingRejected<T>(SourceMappingFailure(QString::fromLatin1(code), false));
}

template <typename T, typename Failure>
SourceMappingResult<T> mappingPassedOn(const Failure& failure) {
    return SourceMappingRejected<T>(SourceMappingFailure(failure.code(), failure.retryable()));
}

bool mappingActive(const ImportListingMappingRecord& record) {
    return record.fields().status == ImportMappingStatus::active;
}

bool mappingBlank(const QString& text) {
    return text.trimmed().isEmpty();
}

const SourceMappingDescriptor* findMapping(const QList<SourceMappingDescriptor>& descriptors,
                                           const domain::DomainId& id) {
    for (const SourceMappingDescriptor& descriptor : descriptors) {
        if (descriptor.record.fields().id == id) {
            return &descriptor;
        }
    }
    return nullptr;
}

// Another active mapping already holding the source listing.
bool otherActiveHolds(const QList<SourceMappingDescriptor>& descriptors, const domain::DomainId& id,
                      const QString& profileId, const QString& listingKey) {
    return std::ranges::any_of(descriptors, [&](const SourceMappingDescriptor& descriptor) {
        const auto& fields = descriptor.record.fields();
        return fields.id != id && mappingActive(descriptor.record) &&
               fields.sourceProfileId == profileId && fields.sourceListingKey == listingKey;
    });
}

QString operationName(SourceMappingChangeOperation operation) {
    return operation == SourceMappingChangeOperation::remap ? QStringLiteral("remap")
                                                            : QStringLiteral("remove");
}

}  // namespace

QString SourceMappingChangePreview::impactMessage() const {
    QString first = operation == SourceMappingChangeOperation::remove
                        ? QStringLiteral(
                              "Future imports for this listing will require a rental "
                              "listing mapping.")
                        : QStringLiteral(
                              "Future imports for this listing will use the selected "
                              "rental listing.");
    QString second;
    if (impact.pendingRowCount == 0) {
        second = QStringLiteral("No pending import previews are affected.");
    } else {
        second = QString::number(impact.pendingRowCount) +
                 QStringLiteral(" pending import preview") +
                 (impact.pendingRowCount == 1 ? QString() : QStringLiteral("s")) +
                 QStringLiteral(" must be refreshed.");
    }
    return first + QLatin1Char(' ') + second +
           QStringLiteral(" Committed imports and historical records are unchanged.");
}

SourceMappingService::SourceMappingService(data::SqlImportRepository& imports,
                                           const data::SqlPropertyScopeRepository& properties,
                                           const ImportRepositorySourceMappingReads& reads)
    : imports_(&imports), properties_(&properties), reads_(&reads) {}

SourceMappingResult<QList<SourceMappingListItem>> SourceMappingService::list(
    const domain::DomainId& portfolioId) const {
    using Items = QList<SourceMappingListItem>;
    const auto mappings = reads_->mappings(portfolioId, true);
    if (mappings.isRejected()) {
        return mappingPassedOn<Items>(mappings.failure());
    }
    // The items carry no listing data, but a portfolio whose listings cannot be read has no
    // trustworthy mapping list either.
    const auto properties = properties_->properties(portfolioId, true);
    if (properties.isRejected()) {
        return mappingPassedOn<Items>(properties.failure());
    }
    Items items;
    items.reserve(mappings.value().size());
    for (const SourceMappingDescriptor& descriptor : mappings.value()) {
        items.append(SourceMappingListItem{descriptor});
    }
    std::ranges::stable_sort(
        items, [](const SourceMappingListItem& a, const SourceMappingListItem& b) {
            const SourceListingIdentity& x = a.descriptor.identity;
            const SourceListingIdentity& y = b.descriptor.identity;
            for (const auto& [left, right] :
                 {std::pair{x.platformLabel.toLower(), y.platformLabel.toLower()},
                  std::pair{x.profileLabel.toLower(), y.profileLabel.toLower()},
                  std::pair{x.listingKey.toLower(), y.listingKey.toLower()}}) {
                if (left != right) {
                    return left < right;
                }
            }
            return a.descriptor.record.fields().id.text() < b.descriptor.record.fields().id.text();
        });
    return SourceMappingSuccess<Items>(std::move(items));
}

SourceMappingResult<SourceMappingChangePreview> SourceMappingService::previewChange(
    const PreviewSourceMappingChangeCommand& command) {
    using Preview = SourceMappingChangePreview;
    const bool remap = command.operation == SourceMappingChangeOperation::remap;
    if (command.expectedVersion < 1) {
        return mappingRefusal<Preview>("source_mapping_version_invalid");
    }
    if (remap && (!command.identity || !command.targetPropertyId)) {
        return mappingRefusal<Preview>("source_mapping_remap_target_required");
    }
    if (!remap && (command.identity || command.targetPropertyId)) {
        return mappingRefusal<Preview>("source_mapping_remove_target_invalid");
    }
    if (const auto& identity = command.identity) {
        if (mappingBlank(identity->platformKey) || mappingBlank(identity->platformLabel)) {
            return mappingRefusal<Preview>("source_mapping_platform_required");
        }
        if (mappingBlank(identity->profileId) || identity->profileId.size() > 80 ||
            mappingBlank(identity->profileLabel)) {
            return mappingRefusal<Preview>("source_mapping_profile_invalid");
        }
        if (mappingBlank(identity->listingKey) || identity->listingKey.size() > 160) {
            return mappingRefusal<Preview>("source_mapping_listing_key_invalid");
        }
    }
    const auto mappings = reads_->mappings(command.portfolioId, true);
    if (mappings.isRejected()) {
        return mappingPassedOn<Preview>(mappings.failure());
    }
    const SourceMappingDescriptor* found = findMapping(mappings.value(), command.mappingId);
    if (found == nullptr) {
        return mappingRefusal<Preview>("source_mapping_not_found");
    }
    const auto& fields = found->record.fields();
    if (!mappingActive(found->record) || fields.version != command.expectedVersion) {
        return mappingRefusal<Preview>("source_mapping_stale_reload_required");
    }
    if (remap && (command.identity->profileId.trimmed() != fields.sourceProfileId ||
                  command.identity->listingKey.trimmed() != fields.sourceListingKey)) {
        return mappingRefusal<Preview>("source_mapping_identity_immutable");
    }
    if (command.targetPropertyId) {
        const auto property =
            properties_->propertyById(command.portfolioId, *command.targetPropertyId);
        if (property.isRejected()) {
            return mappingPassedOn<Preview>(property.failure());
        }
        if (property.value().archived_at) {
            return mappingRefusal<Preview>(
                "source_mapping_archived_property_confirmation_required");
        }
    }
    if (command.identity &&
        otherActiveHolds(mappings.value(), fields.id, command.identity->profileId.trimmed(),
                         command.identity->listingKey.trimmed())) {
        return mappingRefusal<Preview>("property_source_mapping_conflict");
    }
    const auto impact = reads_->futureImpact(SourceMappingImpactQuery{command.portfolioId, *found});
    if (impact.isRejected()) {
        return mappingPassedOn<Preview>(impact.failure());
    }
    const QString dash = QStringLiteral("-");
    const QString token =
        QStringList{fields.id.text(),
                    QString::number(fields.version),
                    operationName(command.operation),
                    command.identity ? command.identity->profileId : dash,
                    command.identity ? command.identity->listingKey : dash,
                    command.targetPropertyId ? command.targetPropertyId->text() : dash,
                    command.requestId.text()}
            .join(QLatin1Char('|'));
    Preview preview{
        token,         *found, command.operation, command.identity, command.targetPropertyId,
        impact.value()};
    previews_.insert(token, preview);
    return SourceMappingSuccess<Preview>(std::move(preview));
}

SourceMappingResult<std::optional<ImportListingMappingRecord>> SourceMappingService::confirmChange(
    const ConfirmSourceMappingChangeCommand& command) {
    using Confirmed = std::optional<ImportListingMappingRecord>;
    const auto issued = previews_.constFind(command.previewToken);
    if (issued == previews_.cend() ||
        issued->descriptor.record.fields().portfolioId != command.portfolioId ||
        issued->descriptor.record.fields().id != command.mappingId ||
        issued->descriptor.record.fields().version != command.expectedVersion) {
        return mappingRefusal<Confirmed>("source_mapping_impact_preview_required");
    }
    const SourceMappingChangePreview preview = *issued;
    const auto mappings = reads_->mappings(command.portfolioId, true);
    if (mappings.isRejected()) {
        return mappingPassedOn<Confirmed>(mappings.failure());
    }
    const SourceMappingDescriptor* current = findMapping(mappings.value(), command.mappingId);
    if (current == nullptr || !mappingActive(current->record) ||
        current->record.fields().version != command.expectedVersion) {
        return mappingRefusal<Confirmed>("source_mapping_stale_reload_required");
    }
    const domain::ImportMutationContext context{command.portfolioId, command.changedAt};
    // A refused write keeps the token, so the same preview can be confirmed again.
    const auto writeRefused = [](const domain::ImportPersistenceFailure& failure) {
        const bool conflict = failure.kind() == domain::ImportPersistenceFailureKind::conflict;
        return SourceMappingRejected<Confirmed>(SourceMappingFailure(
            conflict ? QStringLiteral("property_source_mapping_conflict") : failure.code(),
            failure.retryable()));
    };
    if (preview.operation == SourceMappingChangeOperation::remove) {
        const auto archived = imports_->setMappingArchived(
            domain::SetImportListingMappingArchiveCommand{context, command.mappingId, true});
        if (archived.isRejected()) {
            return writeRefused(archived.failure());
        }
        previews_.remove(command.previewToken);
        return SourceMappingSuccess<Confirmed>(std::nullopt);
    }
    const QString profileId = preview.identity->profileId.trimmed();
    const QString listingKey = preview.identity->listingKey.trimmed();
    if (otherActiveHolds(mappings.value(), command.mappingId, profileId, listingKey)) {
        return mappingRefusal<Confirmed>("property_source_mapping_conflict");
    }
    domain::SaveImportListingMappingCommand save{
        .context = context,
        .sourceProfileId = profileId,
        .sourceListingKey = listingKey,
        .propertyId = preview.targetPropertyId,
        .state = domain::ImportMappingState::confirmed,
        .userConfirmed = true,
        .sourceProvenance = QStringLiteral("property-mapping-user-remap"),
        .expectedMappingId = command.mappingId,
        .expectedVersion = command.expectedVersion,
    };
    const auto saved = imports_->saveMapping(save);
    if (saved.isRejected()) {
        return writeRefused(saved.failure());
    }
    previews_.remove(command.previewToken);
    return SourceMappingSuccess<Confirmed>(saved.value());
}

}  // namespace corvel::workflows
