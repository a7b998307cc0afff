#pragma once

#include "corvel_workflows/imports/normalization/import_source_mapping_reader.h"

namespace corvel::workflows {

class SourceMappingService;

// The import planner's view of the mapping authority: the mapping list of the listing service.
class SourceMappingServiceImportReader final : public ImportSourceMappingReader {
public:
    explicit SourceMappingServiceImportReader(const SourceMappingService& service)
        : service_(&service) {}

    Result list(const domain::DomainId& portfolioId) const override;

private:
    const SourceMappingService* service_;
};

}  // namespace corvel::workflows
