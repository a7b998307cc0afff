#include "corvel_workflows/property_groups/property_group_delete_service.h"

#include "corvel_data/repositories/sql_property_scope_repository.h"
#include "corvel_domain/contracts/lifecycle/lifecycle_repository.h"
#include "corvel_domain/core/domain_id_generator.h"

#include <algorithm>

namespace corvel::workflows {

namespace {

QString deleteServiceStaleCode() {
    return QStringLiteral("stale_edit_reload_required");
}

QMap<QString, qint64> deleteServiceCombinedCounts(const domain::LifecycleImpactPreview& preview,
                                                  const PropertyGroupImpactAssessment& impact) {
    QMap<QString, qint64> counts;
    for (const domain::LifecycleImpact& link : preview.fields().impacts) {
        if (link.relation() == domain::LifecycleImpact::entityRelation) {
            continue;
        }
        const QString key = link.relation().contains(u"property_group_memberships")
                                ? QStringLiteral("memberships")
                                : QStringLiteral("repository_links");
        counts[key] += link.count();
    }
    for (auto it = impact.counts.cbegin(); it != impact.counts.cend(); ++it) {
        counts[it.key()] += it.value();
    }
    return counts;
}

QStringList deleteServiceBlockingCodes(const domain::LifecycleImpactPreview& preview,
                                       const PropertyGroupImpactAssessment& impact) {
    QStringList codes;
    for (const QString& code : preview.fields().blockingCodes) {
        codes.append(propertyGroupStableCode(code));
    }
    codes.append(impact.blockingCodes);
    if (std::any_of(impact.counts.cbegin(), impact.counts.cend(),
                    [](qint64 count) { return count > 0; })) {
        codes.append(QStringLiteral("linked_records_remain"));
    }
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    return codes;
}

}  // namespace

PropertyGroupDeleteService::PropertyGroupDeleteService(domain::DomainIdGenerator& idGenerator,
                                                       const PropertyGroupImpactRegistry& registry,
                                                       domain::LifecycleRepository& lifecycle,
                                                       data::SqlPropertyScopeRepository& scopes,
                                                       Clock clock)
    : idGenerator_(&idGenerator),
      registry_(&registry),
      lifecycle_(&lifecycle),
      scopes_(&scopes),
      clock_(std::move(clock)) {}

PropertyGroupManagementResult<PropertyGroupDeletePreview> PropertyGroupDeleteService::previewDelete(
    const domain::DomainId& correlationId, int expectedVersion, const domain::DomainId& groupId,
    const domain::Instant& occurredAt, const domain::DomainId& portfolioId) {
    using Result = PropertyGroupDeletePreview;
    const domain::Instant now = clock_();
    pending_.removeIf([&](const auto& entry) { return !(entry.value().preview.expiresAt > now); });

    const auto group = scopes_->groupById(portfolioId, groupId);
    if (group.isRejected()) {
        return propertyGroupRejected<Result>(group.failure().code());
    }
    if (expectedVersion <= 0 || expectedVersion != group.value().version) {
        return propertyGroupRejected<Result>(deleteServiceStaleCode());
    }
    const auto previewCommand = domain::LifecyclePreviewCommand::create(
        portfolioId, domain::LifecycleEntityKind::propertyGroup, groupId,
        domain::LifecycleOperationKind::hardDelete, std::nullopt, correlationId, std::nullopt);
    if (previewCommand.isRejected()) {
        return propertyGroupRejected<Result>(previewCommand.failure().code());
    }
    const auto lifecyclePreview = lifecycle_->preview(previewCommand.value());
    if (lifecyclePreview.isRejected()) {
        return propertyGroupRejected<Result>(lifecyclePreview.failure().code());
    }
    const PropertyGroupImpactAssessment impact = registry_->assess({portfolioId, groupId});

    PropertyGroupDeletePreview preview{
        idGenerator_->next(),
        groupId,
        group.value().version,
        deleteServiceCombinedCounts(lifecyclePreview.value(), impact),
        impact.contributors,
        deleteServiceBlockingCodes(lifecyclePreview.value(), impact),
        domain::Instant::fromMicrosecondsSinceEpoch(now.microsecondsSinceEpoch() +
                                                    tokenLifetimeSeconds * 1'000'000),
    };
    Q_UNUSED(occurredAt);
    pending_.insert(preview.token,
                    PendingDeletePreview{preview, portfolioId, lifecyclePreview.value(),
                                         impact.stableSignature()});
    return PropertyGroupManagementSuccess<Result>(std::move(preview));
}

PropertyGroupManagementResult<PropertyGroupDeleteOutcome> PropertyGroupDeleteService::confirmDelete(
    const ConfirmPropertyGroupDeleteCommand& command) {
    using Result = PropertyGroupDeleteOutcome;
    const domain::Instant now = clock_();
    const auto found = pending_.constFind(command.token);
    if (found == pending_.cend() || found->portfolioId != command.portfolioId ||
        found->preview.groupId != command.groupId) {
        return propertyGroupRejected<Result>(QStringLiteral("group_delete_preview_required"));
    }
    const PendingDeletePreview pending = *found;
    if (!(now < pending.preview.expiresAt)) {
        pending_.remove(command.token);
        return propertyGroupRejected<Result>(QStringLiteral("group_delete_preview_expired"));
    }
    if (command.expectedVersion != pending.preview.groupVersion) {
        pending_.remove(command.token);
        return propertyGroupRejected<Result>(deleteServiceStaleCode());
    }
    if (!pending.preview.blockingCodes.isEmpty()) {
        return propertyGroupRejected<Result>(QStringLiteral("group_delete_impacts_unresolved"));
    }

    const auto group = scopes_->groupById(command.portfolioId, command.groupId);
    if (group.isRejected()) {
        return propertyGroupRejected<Result>(group.failure().code());
    }
    if (group.value().version != command.expectedVersion) {
        pending_.remove(command.token);
        return propertyGroupRejected<Result>(deleteServiceStaleCode());
    }
    const PropertyGroupImpactAssessment impact =
        registry_->assess({command.portfolioId, command.groupId});
    if (impact.stableSignature() != pending.signature) {
        pending_.remove(command.token);
        return propertyGroupRejected<Result>(QStringLiteral("group_delete_preview_stale"));
    }

    const QString key = QStringLiteral("property-group-delete-") + command.token.text() + u'-' +
                        command.correlationId.text();
    const auto commitCommand = domain::LifecycleCommitCommand::create(
        pending.lifecyclePreview, key, command.correlationId, command.occurredAt);
    const auto committed = commitCommand.isSuccess()
                               ? lifecycle_->commit(commitCommand.value())
                               : domain::LifecycleResult<domain::LifecycleCommitRecord>(
                                     domain::LifecycleRejected<domain::LifecycleCommitRecord>(
                                         commitCommand.failure()));
    if (committed.isRejected()) {
        if (committed.failure().kind() == domain::LifecycleFailureKind::stalePreview) {
            pending_.remove(command.token);
        }
        return propertyGroupRejected<Result>(committed.failure().code());
    }
    pending_.remove(command.token);
    return PropertyGroupManagementSuccess<Result>(PropertyGroupDeleteOutcome{});
}

}  // namespace corvel::workflows
