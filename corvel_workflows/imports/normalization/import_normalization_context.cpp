#include "corvel_workflows/imports/normalization/import_normalization_context.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_base/json/json.h"

#include <algorithm>
#include <utility>

namespace corvel::workflows {
namespace {

base::JsonValue contextOptionalText(const std::optional<QString>& text) {
    return text ? base::JsonValue(*text) : base::JsonValue();
}

base::JsonValue contextOptionalId(const std::optional<domain::DomainId>& id) {
    return id ? base::JsonValue(id->text()) : base::JsonValue();
}

QString contextFingerprintOf(const domain::DomainId& portfolioId,
                             const QList<ImportPropertyAuthoritySnapshot>& properties,
                             const QList<ImportSourceMappingAuthoritySnapshot>& mappings) {
    base::JsonArray propertyList;
    propertyList.reserve(properties.size());
    for (const ImportPropertyAuthoritySnapshot& property : properties) {
        propertyList.append(base::JsonObject{
            {QStringLiteral("id"), property.propertyId.text()},
            {QStringLiteral("currency"), contextOptionalText(property.currencyCode)},
            {QStringLiteral("time_zone"), property.timeZoneId},
            {QStringLiteral("version"), property.version},
            {QStringLiteral("archived"), property.archived},
        });
    }
    base::JsonArray mappingList;
    mappingList.reserve(mappings.size());
    for (const ImportSourceMappingAuthoritySnapshot& mapping : mappings) {
        mappingList.append(base::JsonObject{
            {QStringLiteral("id"), mapping.mappingId.text()},
            {QStringLiteral("profile"), mapping.sourceProfileId},
            {QStringLiteral("listing"), mapping.sourceListingKey},
            {QStringLiteral("property_id"), contextOptionalId(mapping.propertyId)},
            {QStringLiteral("version"), mapping.version},
            {QStringLiteral("active"), mapping.active},
            {QStringLiteral("confirmed"), mapping.confirmed},
            {QStringLiteral("user_confirmed"), mapping.userConfirmed},
        });
    }
    const base::JsonObject context{
        {QStringLiteral("portfolio_id"), portfolioId.text()},
        {QStringLiteral("fee_schedules"), base::JsonArray()},
        {QStringLiteral("properties"), std::move(propertyList)},
        {QStringLiteral("mappings"), std::move(mappingList)},
    };
    return base::Sha256::hexDigest(base::writeCompactJson(context));
}

}  // namespace

ImportNormalizationContextSnapshot::ImportNormalizationContextSnapshot(
    domain::DomainId portfolioId, QList<ImportPropertyAuthoritySnapshot> properties,
    QList<ImportSourceMappingAuthoritySnapshot> mappings, QString fingerprint)
    : m_portfolioId(std::move(portfolioId)),
      m_properties(std::move(properties)),
      m_mappings(std::move(mappings)),
      m_fingerprint(std::move(fingerprint)) {}

ImportNormalizationContextSnapshot ImportNormalizationContextSnapshot::create(
    const domain::DomainId& portfolioId, QList<ImportPropertyAuthoritySnapshot> properties,
    QList<ImportSourceMappingAuthoritySnapshot> mappings) {
    std::stable_sort(properties.begin(), properties.end(), [](const auto& left, const auto& right) {
        return left.propertyId < right.propertyId;
    });
    std::stable_sort(mappings.begin(), mappings.end(), [](const auto& left, const auto& right) {
        return left.mappingId < right.mappingId;
    });
    QString fingerprint = contextFingerprintOf(portfolioId, properties, mappings);
    return ImportNormalizationContextSnapshot(portfolioId, std::move(properties),
                                              std::move(mappings), std::move(fingerprint));
}

}  // namespace corvel::workflows
