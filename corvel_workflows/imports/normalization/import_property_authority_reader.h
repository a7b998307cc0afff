#pragma once

#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/properties/property_records.h"
#include "corvel_workflows/imports/normalization/import_normalization_context.h"

#include <QList>

#include <expected>
#include <memory>

namespace corvel::data {
class SqlPropertyScopeRepository;
}

namespace corvel::workflows {

// Lists every rental listing of a portfolio, archived ones included.
class ImportPropertyAuthorityReader {
public:
    using Result = std::expected<QList<domain::PropertyRecord>, ImportNormalizationContextFailure>;

    virtual ~ImportPropertyAuthorityReader() = default;
    virtual Result properties(const domain::DomainId& portfolioId) const = 0;
};

// The reader over the scope repository of an open workspace database; the repository must
// outlive it.
std::unique_ptr<ImportPropertyAuthorityReader> makeScopeRepositoryPropertyAuthorityReader(
    const data::SqlPropertyScopeRepository& scopes);

}  // namespace corvel::workflows
