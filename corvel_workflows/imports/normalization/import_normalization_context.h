#pragma once

#include "corvel_domain/core/domain_id.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <expected>
#include <optional>

namespace corvel::workflows {

// One rental listing as a plan saw it.
struct ImportPropertyAuthoritySnapshot {
    domain::DomainId propertyId;
    std::optional<QString> currencyCode;
    QString timeZoneId;
    std::int64_t version = 1;
    bool archived = false;

    friend bool operator==(const ImportPropertyAuthoritySnapshot&,
                           const ImportPropertyAuthoritySnapshot&) = default;
};

// One source-listing mapping as a plan saw it.
struct ImportSourceMappingAuthoritySnapshot {
    domain::DomainId mappingId;
    QString sourceProfileId;
    QString sourceListingKey;
    std::optional<domain::DomainId> propertyId;
    std::int64_t version = 1;
    bool active = false;
    bool confirmed = false;
    bool userConfirmed = false;

    friend bool operator==(const ImportSourceMappingAuthoritySnapshot&,
                           const ImportSourceMappingAuthoritySnapshot&) = default;
};

// The authority a plan is built against: the portfolio's listings and source-listing mappings,
// each sorted by id text, and the fingerprint that pins them. The desktop has no fee schedules,
// so the fingerprint always records an empty list of them.
class ImportNormalizationContextSnapshot {
public:
    static ImportNormalizationContextSnapshot create(
        const domain::DomainId& portfolioId, QList<ImportPropertyAuthoritySnapshot> properties,
        QList<ImportSourceMappingAuthoritySnapshot> mappings);

    const domain::DomainId& portfolioId() const { return m_portfolioId; }
    // 64 lower-case hex digits.
    const QString& fingerprint() const { return m_fingerprint; }
    const QList<ImportPropertyAuthoritySnapshot>& properties() const { return m_properties; }
    const QList<ImportSourceMappingAuthoritySnapshot>& mappings() const { return m_mappings; }

private:
    ImportNormalizationContextSnapshot(domain::DomainId portfolioId,
                                       QList<ImportPropertyAuthoritySnapshot> properties,
                                       QList<ImportSourceMappingAuthoritySnapshot> mappings,
                                       QString fingerprint);

    domain::DomainId m_portfolioId;
    QList<ImportPropertyAuthoritySnapshot> m_properties;
    QList<ImportSourceMappingAuthoritySnapshot> m_mappings;
    QString m_fingerprint;
};

// A refused read of the authority, with the refusing service's own code and retryable flag.
struct ImportNormalizationContextFailure {
    QString code;
    bool retryable = false;

    friend bool operator==(const ImportNormalizationContextFailure&,
                           const ImportNormalizationContextFailure&) = default;
};

using ImportNormalizationContextResult =
    std::expected<ImportNormalizationContextSnapshot, ImportNormalizationContextFailure>;

// Reads the authority of one portfolio for the planner.
class ImportNormalizationContextPort {
public:
    virtual ~ImportNormalizationContextPort() = default;
    virtual ImportNormalizationContextResult load(const domain::DomainId& portfolioId) const = 0;
};

}  // namespace corvel::workflows
