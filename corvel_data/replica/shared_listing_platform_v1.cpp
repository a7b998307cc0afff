#include "corvel_data/replica/shared_listing_platform_v1.h"

#include "corvel_data/replica/replica_fields.h"
#include "corvel_data/replica/replica_record_value.h"
#include "corvel_domain/properties/property_listing_platform_catalog.h"
#include "corvel_domain/properties/property_listing_platform_label_policy.h"
#include "corvel_domain/properties/property_listing_platform_record.h"
#include "corvel_sync_protocol/canonical/content_digest.h"

#include <utility>

namespace corvel::data {

namespace {

using domain::PropertyListingPlatformDefinition;
using domain::PropertyListingPlatformKind;
using sync::CanonicalMap;
using sync::CanonicalValue;
using sync::SyncFailure;

const ReplicaRecordFamily& listingPlatformFamily() {
    static const ReplicaRecordFamily family{
        .unit = QStringLiteral("configuration"),
        .keyPurpose = QStringLiteral("listing_platform_key"),
        .valuePurpose = QStringLiteral("listing_platform"),
        .valueField = QStringLiteral("value"),
        .identityPurpose = QStringLiteral("listing_platform_identity"),
        .invalidValue = QStringLiteral("invalid_listing_platform"),
        .invalidChange = QStringLiteral("invalid_listing_platform_change"),
    };
    return family;
}

const QStringList& listingPlatformIdentityFields() {
    static const QStringList fields{
        QStringLiteral("id"),          QStringLiteral("portfolio_id"),
        QStringLiteral("property_id"), QStringLiteral("platform_key"),
        QStringLiteral("is_custom"),   QStringLiteral("created_at"),
    };
    return fields;
}

CanonicalValue listingPlatformInstant(const std::optional<domain::Instant>& instant) {
    return instant ? CanonicalValue(instant->toCanonicalText()) : CanonicalValue();
}

CanonicalMap listingPlatformContent(const QString& id, const QString& portfolioId,
                                    const QString& propertyId,
                                    const PropertyListingPlatformDefinition& definition,
                                    std::int64_t version, const domain::Instant& createdAt,
                                    const domain::Instant& updatedAt,
                                    const std::optional<domain::Instant>& archivedAt) {
    return CanonicalMap{
        {"codec_version", "1"},
        {"id", id},
        {"portfolio_id", portfolioId},
        {"property_id", propertyId},
        {"platform_key", definition.key},
        {"display_label", definition.label},
        {"is_custom", definition.kind == PropertyListingPlatformKind::custom},
        {"version", QString::number(version)},
        {"created_at", createdAt.toCanonicalText()},
        {"updated_at", updatedAt.toCanonicalText()},
        {"archived_at", listingPlatformInstant(archivedAt)},
    };
}

QString listingPlatformDigest(const QString& purpose, const CanonicalValue& value) {
    auto digest = sync::contentDigest(purpose, value);
    if (!digest) {
        throw std::move(digest).error();
    }
    return std::move(*digest);
}

}  // namespace

SharedListingPlatformV1::SharedListingPlatformV1(
    domain::DomainId id, domain::DomainId portfolioId, domain::DomainId propertyId,
    PropertyListingPlatformDefinition definition, std::int64_t version, domain::Instant createdAt,
    domain::Instant updatedAt, std::optional<domain::Instant> archivedAt, CanonicalMap content)
    : id_(std::move(id)),
      portfolioId_(std::move(portfolioId)),
      propertyId_(std::move(propertyId)),
      definition_(std::move(definition)),
      version_(version),
      createdAt_(createdAt),
      updatedAt_(updatedAt),
      archivedAt_(archivedAt),
      content_(std::move(content)) {}

CanonicalMap SharedListingPlatformV1::contentOf(
    const domain::PropertyListingPlatformRecord& record) {
    return listingPlatformContent(
        record.id.text(), record.portfolio_id.text(), record.property_id.text(),
        PropertyListingPlatformDefinition{record.platform_key, record.display_label, record.kind},
        record.version, record.created_at, record.updated_at, record.archived_at);
}

std::expected<SharedListingPlatformV1, SyncFailure> SharedListingPlatformV1::decode(
    const CanonicalMap& content) {
    const std::unexpected<SyncFailure> refused(SyncFailure{listingPlatformFamily().invalidValue});
    if (!valueKeys(content,
                   u"id portfolio_id property_id platform_key display_label is_custom "
                   u"version created_at updated_at archived_at")) {
        return refused;
    }
    const CanonicalValue keyValue = content.value(QStringLiteral("platform_key"));
    const CanonicalValue labelValue = content.value(QStringLiteral("display_label"));
    const std::optional<bool> custom = content.value(QStringLiteral("is_custom")).toBool();
    if (keyValue.toString() == nullptr || labelValue.toString() == nullptr || !custom) {
        return refused;
    }
    const PropertyListingPlatformDefinition definition{
        *keyValue.toString(), *labelValue.toString(),
        *custom ? PropertyListingPlatformKind::custom : PropertyListingPlatformKind::builtIn};
    // The catalogue settles the key for the kind; the label must be the one its policy keeps.
    if (domain::PropertyListingPlatformCatalog::validate(definition).isRejected() ||
        domain::PropertyListingPlatformLabelPolicy::normalize(definition.label) !=
            definition.label) {
        return refused;
    }
    auto id = replicaId(content.value(QStringLiteral("id")));
    auto portfolioId = replicaId(content.value(QStringLiteral("portfolio_id")));
    auto propertyId = replicaId(content.value(QStringLiteral("property_id")));
    const auto version = scopeCounter(content.value(QStringLiteral("version")), 1);
    const auto createdAt = scopeInstant(content.value(QStringLiteral("created_at")));
    const auto updatedAt = scopeInstant(content.value(QStringLiteral("updated_at")));
    const CanonicalValue archivedValue = content.value(QStringLiteral("archived_at"));
    std::optional<domain::Instant> archivedAt;
    if (!archivedValue.isNull()) {
        const auto archived = scopeInstant(archivedValue);
        if (!archived) {
            return refused;
        }
        archivedAt = *archived;
    }
    if (!id || !portfolioId || !propertyId || !version || !createdAt || !updatedAt) {
        return refused;
    }
    CanonicalMap canonical =
        listingPlatformContent(id->text(), portfolioId->text(), propertyId->text(), definition,
                               *version, *createdAt, *updatedAt, archivedAt);
    return SharedListingPlatformV1(std::move(*id), std::move(*portfolioId), std::move(*propertyId),
                                   definition, *version, *createdAt, *updatedAt, archivedAt,
                                   std::move(canonical));
}

std::expected<SharedListingPlatformV1, SyncFailure> SharedListingPlatformV1::decodeChange(
    const CanonicalValue& change) {
    return decodeReplicaChange<SharedListingPlatformV1>(
        change, listingPlatformFamily(),
        [](const QString& entity,
           const CanonicalMap& value) -> std::expected<SharedListingPlatformV1, SyncFailure> {
            if (entity != QLatin1String(entityName)) {
                return std::unexpected(SyncFailure{listingPlatformFamily().invalidChange});
            }
            return decode(value);
        });
}

CanonicalMap SharedListingPlatformV1::key() const {
    return CanonicalMap{{"id", id_.text()}};
}

CanonicalMap SharedListingPlatformV1::change() const {
    return ReplicaRecordValue(QString::fromLatin1(entityName), key(), content_, {})
        .change(listingPlatformFamily().unit);
}

QString SharedListingPlatformV1::identityDigest() const {
    return ReplicaRecordValue(QString::fromLatin1(entityName), key(), content_,
                              listingPlatformIdentityFields())
        .identityDigest(listingPlatformFamily());
}

QString SharedListingPlatformV1::digest() const {
    return listingPlatformDigest(listingPlatformFamily().valuePurpose, content_);
}

}  // namespace corvel::data
