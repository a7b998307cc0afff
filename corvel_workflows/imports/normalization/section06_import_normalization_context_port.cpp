#include "corvel_workflows/imports/normalization/section06_import_normalization_context_port.h"

#include "corvel_workflows/imports/normalization/import_property_authority_reader.h"
#include "corvel_workflows/imports/normalization/import_source_mapping_reader.h"

namespace corvel::workflows {

ImportNormalizationContextResult Section06ImportNormalizationContextPort::load(
    const domain::DomainId& portfolioId) const {
    const ImportSourceMappingReader::Result mappingRecords = m_mappings->list(portfolioId);
    if (!mappingRecords) {
        return std::unexpected(mappingRecords.error());
    }
    const ImportPropertyAuthorityReader::Result propertyRecords =
        m_properties->properties(portfolioId);
    if (!propertyRecords) {
        return std::unexpected(propertyRecords.error());
    }

    QList<ImportPropertyAuthoritySnapshot> properties;
    properties.reserve(propertyRecords->size());
    for (const domain::PropertyRecord& property : *propertyRecords) {
        properties.append(ImportPropertyAuthoritySnapshot{
            .propertyId = property.id,
            .currencyCode = property.currency_code.isEmpty()
                                ? std::nullopt
                                : std::optional<QString>(property.currency_code),
            .timeZoneId = property.time_zone_id,
            .version = property.version,
            .archived = property.archived_at.has_value(),
        });
    }
    QList<ImportSourceMappingAuthoritySnapshot> mappings;
    mappings.reserve(mappingRecords->size());
    for (const domain::ImportListingMappingRecord& record : *mappingRecords) {
        const domain::ImportListingMappingRecord::Fields& mapping = record.fields();
        mappings.append(ImportSourceMappingAuthoritySnapshot{
            .mappingId = mapping.id,
            .sourceProfileId = mapping.sourceProfileId,
            .sourceListingKey = mapping.sourceListingKey,
            .propertyId = mapping.propertyId,
            .version = mapping.version,
            .active = mapping.status == domain::ImportMappingStatus::active,
            .confirmed = mapping.mappingState == domain::ImportMappingState::confirmed,
            .userConfirmed = mapping.userConfirmed,
        });
    }
    return ImportNormalizationContextSnapshot::create(portfolioId, std::move(properties),
                                                      std::move(mappings));
}

}  // namespace corvel::workflows
