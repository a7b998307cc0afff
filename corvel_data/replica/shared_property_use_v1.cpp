#include "corvel_data/replica/shared_property_use_v1.h"

#include "corvel_data/replica/replica_fields.h"
#include "corvel_data/replica/replica_record_value.h"
#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"

#include <utility>

namespace corvel::data {

namespace {

using domain::DomainId;
using domain::EffectiveDatePeriod;
using domain::Instant;
using domain::LocalDate;
using sync::CanonicalMap;
using sync::CanonicalValue;
using sync::SyncFailure;

constexpr qsizetype propertyUseNotesUnits = 1000;

const char* const propertyUseUnit = "configuration";

CanonicalValue propertyUseOptionalText(const std::optional<QString>& text) {
    return text ? CanonicalValue(*text) : CanonicalValue();
}

CanonicalValue propertyUseOptionalInstant(const std::optional<Instant>& instant) {
    return instant ? CanonicalValue(instant->toCanonicalText()) : CanonicalValue();
}

CanonicalValue propertyUseEnd(const EffectiveDatePeriod& period) {
    return period.endExclusive() ? CanonicalValue(period.endExclusive()->text()) : CanonicalValue();
}

// "version" is "1" and "notes" null or a text of at most 1000 UTF-16 code units.
std::optional<std::optional<QString>> propertyUseCommon(const CanonicalMap& content) {
    const CanonicalValue version = content.value(QStringLiteral("version"));
    const CanonicalValue notes = content.value(QStringLiteral("notes"));
    if (version.toString() == nullptr || *version.toString() != u"1") {
        return std::nullopt;
    }
    if (notes.isNull()) {
        return std::optional<QString>();
    }
    if (notes.toString() == nullptr || notes.toString()->size() > propertyUseNotesUnits) {
        return std::nullopt;
    }
    return std::optional<QString>(*notes.toString());
}

// A date start and a null or later date end.
std::optional<EffectiveDatePeriod> propertyUsePeriod(const CanonicalMap& content) {
    const auto start = replicaDate(content.value(QStringLiteral("effective_from")));
    const CanonicalValue endValue = content.value(QStringLiteral("effective_to"));
    if (!start) {
        return std::nullopt;
    }
    if (endValue.isNull()) {
        return EffectiveDatePeriod(*start, std::nullopt);
    }
    const auto end = replicaDate(endValue);
    if (!end || !(*start < *end)) {
        return std::nullopt;
    }
    return EffectiveDatePeriod(*start, *end);
}

// The created instant and the null or present archive instant, both canonical texts.
std::optional<std::pair<Instant, std::optional<Instant>>> propertyUseInstants(
    const CanonicalMap& content) {
    const auto createdAt = scopeInstant(content.value(QStringLiteral("created_at")));
    const CanonicalValue archivedValue = content.value(QStringLiteral("archived_at"));
    if (!createdAt) {
        return std::nullopt;
    }
    if (archivedValue.isNull()) {
        return std::pair{*createdAt, std::optional<Instant>()};
    }
    const auto archivedAt = scopeInstant(archivedValue);
    if (!archivedAt) {
        return std::nullopt;
    }
    return std::pair{*createdAt, std::optional<Instant>(*archivedAt)};
}

struct PropertyUseIds {
    DomainId id;
    DomainId portfolioId;
    DomainId propertyId;
};

std::optional<PropertyUseIds> propertyUseIds(const CanonicalMap& content) {
    auto id = replicaId(content.value(QStringLiteral("id")));
    auto portfolioId = replicaId(content.value(QStringLiteral("portfolio_id")));
    auto propertyId = replicaId(content.value(QStringLiteral("property_id")));
    if (!id || !portfolioId || !propertyId) {
        return std::nullopt;
    }
    return PropertyUseIds{std::move(*id), std::move(*portfolioId), std::move(*propertyId)};
}

template <class E>
std::optional<E> propertyUseEnum(const CanonicalValue& value) {
    const QString* text = value.toString();
    return text != nullptr ? base::parseEnumText<E>(*text) : std::nullopt;
}

QString propertyUseDigest(const QString& purpose, const QString& entity, CanonicalMap content) {
    auto digest = sync::contentDigest(
        purpose, CanonicalMap{{"entity", entity}, {"value", std::move(content)}});
    if (!digest) {
        throw std::move(digest).error();
    }
    return std::move(*digest);
}

}  // namespace

CanonicalMap SharedPropertyUseProfileV1::contentOf(const domain::PropertyUseProfileRecord& record) {
    const auto& percentage = record.optional_percentage_basis_points;
    const auto& provenance = record.percentage_provenance;
    return CanonicalMap{
        {"version", "1"},
        {"id", record.id.text()},
        {"portfolio_id", record.portfolio_id.text()},
        {"property_id", record.property_id.text()},
        {"total_area_milliunits", QString::number(record.total_area_milliunits)},
        {"rental_area_milliunits", QString::number(record.rental_area_milliunits)},
        {"area_unit", base::enumText(record.area_unit)},
        {"dedicated_rental", record.dedicated_rental},
        {"optional_percentage_basis_points",
         percentage ? CanonicalValue(QString::number(*percentage)) : CanonicalValue()},
        {"percentage_provenance",
         provenance ? CanonicalValue(base::enumText(*provenance)) : CanonicalValue()},
        {"notes", propertyUseOptionalText(record.notes)},
        {"source_kind", base::enumText(record.source_kind)},
        {"effective_from", record.period.start().text()},
        {"effective_to", propertyUseEnd(record.period)},
        {"created_at", record.created_at.toCanonicalText()},
        {"archived_at", propertyUseOptionalInstant(record.archived_at)},
    };
}

std::expected<SharedPropertyUseProfileV1, SyncFailure> SharedPropertyUseProfileV1::decode(
    const CanonicalMap& content) {
    const std::unexpected<SyncFailure> refused(
        SyncFailure{QStringLiteral("invalid_property_use_profile")});
    if (!sync::exactKeys(content,
                         u"version id portfolio_id property_id total_area_milliunits "
                         u"rental_area_milliunits area_unit dedicated_rental "
                         u"optional_percentage_basis_points percentage_provenance notes "
                         u"source_kind effective_from effective_to created_at archived_at")) {
        return refused;
    }
    const auto notes = propertyUseCommon(content);
    const auto total = replicaInteger(content.value(QStringLiteral("total_area_milliunits")));
    const auto rental = replicaInteger(content.value(QStringLiteral("rental_area_milliunits")));
    const CanonicalValue percentageValue =
        content.value(QStringLiteral("optional_percentage_basis_points"));
    const CanonicalValue provenanceValue = content.value(QStringLiteral("percentage_provenance"));
    std::optional<std::int64_t> percentage;
    if (!percentageValue.isNull()) {
        const auto read = replicaInteger(percentageValue);
        if (!read) {
            return refused;
        }
        percentage = *read;
    }
    const auto provenance = propertyUseEnum<domain::PercentageProvenance>(provenanceValue);
    if (!notes || !total || !rental || (!provenanceValue.isNull() && !provenance)) {
        return refused;
    }
    if (*total < 0 || *rental < 0 || *total < *rental ||
        percentage.has_value() != provenance.has_value() ||
        (percentage && (*percentage < 0 || *percentage > 10000))) {
        return refused;
    }
    auto ids = propertyUseIds(content);
    const auto areaUnit =
        propertyUseEnum<domain::AreaUnit>(content.value(QStringLiteral("area_unit")));
    const auto dedicated = content.value(QStringLiteral("dedicated_rental")).toBool();
    const auto source = propertyUseEnum<domain::ConfigurationSourceKind>(
        content.value(QStringLiteral("source_kind")));
    auto period = propertyUsePeriod(content);
    const auto instants = propertyUseInstants(content);
    if (!ids || !areaUnit || !dedicated || !source || !period || !instants) {
        return refused;
    }
    return SharedPropertyUseProfileV1(domain::PropertyUseProfileRecord{
        .id = std::move(ids->id),
        .portfolio_id = std::move(ids->portfolioId),
        .property_id = std::move(ids->propertyId),
        .total_area_milliunits = *total,
        .rental_area_milliunits = *rental,
        .area_unit = *areaUnit,
        .dedicated_rental = *dedicated,
        .optional_percentage_basis_points =
            percentage ? std::optional<int>(static_cast<int>(*percentage)) : std::nullopt,
        .percentage_provenance = provenance,
        .notes = *notes,
        .source_kind = *source,
        .period = std::move(*period),
        .created_at = instants->first,
        .archived_at = instants->second,
    });
}

CanonicalMap SharedWeekendV1::contentOf(const domain::WeekendConfigurationRecord& record) {
    return CanonicalMap{
        {"version", "1"},
        {"id", record.id.text()},
        {"portfolio_id", record.portfolio_id.text()},
        {"property_id", record.property_id.text()},
        {"weekend_days_mask", QString::number(record.mask())},
        {"notes", propertyUseOptionalText(record.notes)},
        {"source_kind", base::enumText(record.source_kind)},
        {"effective_from", record.period.start().text()},
        {"effective_to", propertyUseEnd(record.period)},
        {"created_at", record.created_at.toCanonicalText()},
        {"archived_at", propertyUseOptionalInstant(record.archived_at)},
    };
}

std::expected<SharedWeekendV1, SyncFailure> SharedWeekendV1::decode(const CanonicalMap& content) {
    const std::unexpected<SyncFailure> refused(
        SyncFailure{QStringLiteral("invalid_weekend_configuration")});
    if (!sync::exactKeys(content,
                         u"version id portfolio_id property_id weekend_days_mask notes "
                         u"source_kind effective_from effective_to created_at "
                         u"archived_at")) {
        return refused;
    }
    const auto notes = propertyUseCommon(content);
    const auto mask = replicaInteger(content.value(QStringLiteral("weekend_days_mask")));
    if (!notes || !mask || *mask < 1 || *mask > 127) {
        return refused;
    }
    auto ids = propertyUseIds(content);
    const auto source = propertyUseEnum<domain::ConfigurationSourceKind>(
        content.value(QStringLiteral("source_kind")));
    auto period = propertyUsePeriod(content);
    const auto instants = propertyUseInstants(content);
    if (!ids || !source || !period || !instants) {
        return refused;
    }
    return SharedWeekendV1(domain::WeekendConfigurationRecord{
        .id = std::move(ids->id),
        .portfolio_id = std::move(ids->portfolioId),
        .property_id = std::move(ids->propertyId),
        .weekendDays = domain::WeekendConfigurationRecord::daysFromMask(static_cast<int>(*mask)),
        .notes = *notes,
        .source_kind = *source,
        .period = std::move(*period),
        .created_at = instants->first,
        .archived_at = instants->second,
    });
}

std::expected<SharedPropertyUseV1, SyncFailure> SharedPropertyUseV1::decodeChange(
    const CanonicalValue& change) {
    const std::unexpected<SyncFailure> refused(
        SyncFailure{QStringLiteral("invalid_property_use_change")});
    const CanonicalMap* map = change.toObject();
    if (map == nullptr || !sync::exactKeys(*map, u"entity key unit action value blobs")) {
        return refused;
    }
    auto read = readReplicaSetChange(change, QString::fromLatin1(propertyUseUnit));
    if (!read || !sync::exactKeys(read->key, u"id")) {
        return refused;
    }
    std::optional<SharedPropertyUseV1> value;
    if (read->entity == QLatin1String(SharedPropertyUseProfileV1::entityName)) {
        if (auto profile = SharedPropertyUseProfileV1::decode(read->value)) {
            value.emplace(std::move(*profile));
        }
    } else if (read->entity == QLatin1String(SharedWeekendV1::entityName)) {
        if (auto weekend = SharedWeekendV1::decode(read->value)) {
            value.emplace(std::move(*weekend));
        }
    }
    const CanonicalValue keyId = read->key.value(QStringLiteral("id"));
    if (!value || keyId.toString() == nullptr || *keyId.toString() != value->id().text()) {
        return refused;
    }
    return std::move(*value);
}

QString SharedPropertyUseV1::entity() const {
    return std::visit([](const auto& kind) { return kind.entity(); }, kind_);
}

CanonicalMap SharedPropertyUseV1::content() const {
    return std::visit([](const auto& kind) { return kind.content(); }, kind_);
}

CanonicalMap SharedPropertyUseV1::change() const {
    return ReplicaRecordValue(entity(), CanonicalMap{{"id", id().text()}}, content(), {})
        .change(QString::fromLatin1(propertyUseUnit));
}

QString SharedPropertyUseV1::entityKey() const {
    return entity() + u':' + id().text();
}

const DomainId& SharedPropertyUseV1::id() const {
    return std::visit([](const auto& kind) -> const DomainId& { return kind.record().id; }, kind_);
}

const DomainId& SharedPropertyUseV1::portfolioId() const {
    return std::visit(
        [](const auto& kind) -> const DomainId& { return kind.record().portfolio_id; }, kind_);
}

const DomainId& SharedPropertyUseV1::propertyId() const {
    return std::visit([](const auto& kind) -> const DomainId& { return kind.record().property_id; },
                      kind_);
}

const EffectiveDatePeriod& SharedPropertyUseV1::period() const {
    return std::visit([](const auto& kind) -> const EffectiveDatePeriod& { return kind.period(); },
                      kind_);
}

const std::optional<Instant>& SharedPropertyUseV1::archivedAt() const {
    return std::visit(
        [](const auto& kind) -> const std::optional<Instant>& { return kind.archivedAt(); }, kind_);
}

QString SharedPropertyUseV1::identityDigest() const {
    CanonicalMap identity = content();
    identity.remove(QStringLiteral("effective_to"));
    identity.remove(QStringLiteral("archived_at"));
    return propertyUseDigest(QStringLiteral("property_use_identity"), entity(),
                             std::move(identity));
}

QString SharedPropertyUseV1::digest() const {
    return propertyUseDigest(QStringLiteral("property_use"), entity(), content());
}

}  // namespace corvel::data
