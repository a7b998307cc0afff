#pragma once

#include "corvel_workflows/imports/normalization/import_normalization_context.h"

namespace corvel::workflows {

class ImportPropertyAuthorityReader;
class ImportSourceMappingReader;

// The planner's authority read on the desktop: the source-listing mappings, then every listing
// of the portfolio. It runs inside the caller's database read or transaction; both readers must
// outlive it.
class Section06ImportNormalizationContextPort final : public ImportNormalizationContextPort {
public:
    Section06ImportNormalizationContextPort(const ImportSourceMappingReader& mappings,
                                            const ImportPropertyAuthorityReader& properties)
        : m_mappings(&mappings), m_properties(&properties) {}

    ImportNormalizationContextResult load(const domain::DomainId& portfolioId) const override;

private:
    const ImportSourceMappingReader* m_mappings;
    const ImportPropertyAuthorityReader* m_properties;
};

}  // namespace corvel::workflows
