#include "corvel_workflows/properties/source_mapping_import_reader.h"

#include "corvel_workflows/properties/source_mapping_service.h"

namespace corvel::workflows {

ImportSourceMappingReader::Result SourceMappingServiceImportReader::list(
    const domain::DomainId& portfolioId) const {
    const auto items = service_->list(portfolioId);
    if (items.isRejected()) {
        return std::unexpected(
            ImportNormalizationContextFailure{items.failure().code(), items.failure().retryable()});
    }
    QList<domain::ImportListingMappingRecord> records;
    records.reserve(items.value().size());
    for (const SourceMappingListItem& item : items.value()) {
        records.append(item.descriptor.record);
    }
    return records;
}

}  // namespace corvel::workflows
