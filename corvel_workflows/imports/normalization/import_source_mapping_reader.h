#pragma once

#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/imports/import_records.h"
#include "corvel_workflows/imports/normalization/import_normalization_context.h"

#include <QList>

#include <expected>

namespace corvel::workflows {

// Lists a portfolio's source-listing mappings, archived ones included. The listing service fills
// it; a refusal carries that service's own code and retryable flag.
class ImportSourceMappingReader {
public:
    using Result =
        std::expected<QList<domain::ImportListingMappingRecord>, ImportNormalizationContextFailure>;

    virtual ~ImportSourceMappingReader() = default;
    virtual Result list(const domain::DomainId& portfolioId) const = 0;
};

}  // namespace corvel::workflows
