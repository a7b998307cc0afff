#pragma once

#include "corvel_workflows/properties/source_mapping_types.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace corvel::data {
class SqlImportRepository;
class SqlPropertyScopeRepository;
}  // namespace corvel::data

namespace corvel::workflows {

struct PreviewSourceMappingChangeCommand {
    domain::DomainId portfolioId;
    domain::DomainId mappingId;
    qint64 expectedVersion = 0;
    SourceMappingChangeOperation operation = SourceMappingChangeOperation::remap;
    std::optional<SourceListingIdentity> identity;
    std::optional<domain::DomainId> targetPropertyId;
    // New for every preview request, so two previews of one change get different tokens.
    domain::DomainId requestId;
};

struct ConfirmSourceMappingChangeCommand {
    domain::DomainId portfolioId;
    domain::DomainId mappingId;
    qint64 expectedVersion = 0;
    QString previewToken;
    domain::Instant changedAt;
};

struct SourceMappingChangePreview {
    QString token;
    SourceMappingDescriptor descriptor;
    SourceMappingChangeOperation operation = SourceMappingChangeOperation::remap;
    std::optional<SourceListingIdentity> identity;
    std::optional<domain::DomainId> targetPropertyId;
    SourceMappingFutureImpact impact;

    // The sentence shown before the owner confirms.
    QString impactMessage() const;
};

// Lists the mappings of source listings to rental listings and changes one in two steps: a
// preview checks the change and its effect on pending imports and issues a token; a confirm
// accepts only a token this instance issued for a mapping that has not changed since. Runs in
// the caller's transaction; never throws.
class SourceMappingService {
public:
    SourceMappingService(data::SqlImportRepository& imports,
                         const data::SqlPropertyScopeRepository& properties,
                         const ImportRepositorySourceMappingReads& reads);

    SourceMappingResult<QList<SourceMappingListItem>> list(
        const domain::DomainId& portfolioId) const;
    SourceMappingResult<SourceMappingChangePreview> previewChange(
        const PreviewSourceMappingChangeCommand& command);
    // The new mapping version after a remap; no value after a remove.
    SourceMappingResult<std::optional<domain::ImportListingMappingRecord>> confirmChange(
        const ConfirmSourceMappingChangeCommand& command);

private:
    data::SqlImportRepository* imports_;
    const data::SqlPropertyScopeRepository* properties_;
    const ImportRepositorySourceMappingReads* reads_;
    QHash<QString, SourceMappingChangePreview> previews_;
};

}  // namespace corvel::workflows
