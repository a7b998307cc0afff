#include "corvel_data/replica/shared_metric_target_v1.h"

#include "corvel_base/text/enum_text.h"
#include "corvel_data/replica/replica_fields.h"
#include "corvel_data/replica/replica_record_value.h"
#include "corvel_data/sync_store/store_failure.h"
#include "corvel_domain/management_scope/management_scope_kind.h"
#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"

#include <QRegularExpression>

namespace corvel::data {

namespace {

using domain::LocalMetricTargetRecord;
using sync::CanonicalMap;
using sync::CanonicalValue;

const QString metricTargetEntity = QStringLiteral("local_metric_targets");

CanonicalValue metricTargetOptional(const std::optional<QString>& text) {
    return text ? CanonicalValue(*text) : CanonicalValue();
}

bool metricTargetMatches(const CanonicalValue& value, const QRegularExpression& pattern) {
    const QString* text = value.toString();
    return text != nullptr && pattern.match(*text).hasMatch();
}

// Null, or a text; nullopt in the outer optional when the value is neither.
std::optional<std::optional<QString>> metricTargetNullableText(const CanonicalValue& value) {
    if (value.isNull()) {
        return std::optional<QString>();
    }
    const QString* text = value.toString();
    if (text == nullptr) {
        return std::nullopt;
    }
    return std::optional<QString>(*text);
}

// Every rule of the value map; nothing once one is broken.
std::optional<LocalMetricTargetRecord> metricTargetRead(const CanonicalMap& map) {
    static const QRegularExpression metricPattern(QStringLiteral("\\A[a-z][a-z0-9_.-]{2,63}\\z"));
    static const QRegularExpression currencyPattern(QStringLiteral("\\A[A-Z]{3}\\z"));
    if (!sync::exactKeys(map,
                         u"version id portfolio_id metric_id scope_kind target_id "
                         u"value_numerator value_scale value_kind currency_code notes "
                         u"source_kind effective_from effective_to created_at archived_at "
                         u"dimension_kind dimension_key")) {
        return std::nullopt;
    }
    const auto field = [&map](const char* key) { return map.value(QLatin1String(key)); };
    const CanonicalValue version = field("version");
    const CanonicalValue metric = field("metric_id");
    if (version.toString() == nullptr || *version.toString() != u"1" ||
        !metricTargetMatches(metric, metricPattern)) {
        return std::nullopt;
    }
    const auto notes = metricTargetNullableText(field("notes"));
    if (!notes || (*notes && (*notes)->size() > 1000)) {
        return std::nullopt;
    }
    auto targetId = replicaOptionalId(field("target_id"));
    const CanonicalValue scopeKind = field("scope_kind");
    const QString* scopeName = scopeKind.toString();
    if (!targetId || scopeName == nullptr) {
        return std::nullopt;
    }
    std::optional<domain::ManagementScopeDescriptor> scope;
    if (*scopeName == u"portfolio" && !*targetId) {
        scope = domain::ManagementScopeDescriptor::portfolio();
    } else if (*scopeName == u"property" && *targetId) {
        scope = domain::ManagementScopeDescriptor::property(**targetId);
    } else if (*scopeName == u"propertyGroup" && *targetId) {
        scope = domain::ManagementScopeDescriptor::propertyGroup(**targetId);
    } else {
        return std::nullopt;
    }
    const CanonicalValue kindValue = field("value_kind");
    const QString* kindName = kindValue.toString();
    const auto scale = replicaInteger(field("value_scale"));
    const auto currency = metricTargetNullableText(field("currency_code"));
    const auto kind =
        kindName != nullptr ? domain::targetValueKindFromName(*kindName) : std::nullopt;
    if (!kind || !scale || !currency || *scale < 1 ||
        *scale > LocalMetricTargetRecord::kMaximumValueScale) {
        return std::nullopt;
    }
    const domain::TargetValueKind valueKind = kind.value_or(domain::TargetValueKind::monetary);
    const std::int64_t valueScale = scale.value_or(0);
    if (valueKind == domain::TargetValueKind::integerCount && valueScale != 1) {
        return std::nullopt;
    }
    const bool monetary = valueKind == domain::TargetValueKind::monetary;
    if (monetary && (valueScale != 100 || !*currency ||
                     !currencyPattern.match(currency->value_or(QString())).hasMatch())) {
        return std::nullopt;
    }
    if (!monetary && currency->has_value()) {
        return std::nullopt;
    }
    auto id = replicaId(field("id"));
    auto portfolio = replicaId(field("portfolio_id"));
    const CanonicalValue dimensionKind = field("dimension_kind");
    const auto dimensionKey = metricTargetNullableText(field("dimension_key"));
    if (!id || !portfolio || dimensionKind.toString() == nullptr || !dimensionKey) {
        return std::nullopt;
    }
    const auto dimension =
        domain::TargetDimension::fromPersisted(*dimensionKind.toString(), *dimensionKey);
    const auto numerator = replicaInteger(field("value_numerator"));
    const CanonicalValue sourceValue = field("source_kind");
    const QString* sourceName = sourceValue.toString();
    const auto source = sourceName != nullptr
                            ? base::parseEnumText<domain::ConfigurationSourceKind>(*sourceName)
                            : std::nullopt;
    const auto from = replicaDate(field("effective_from"));
    if (!dimension || !numerator || !source || !from) {
        return std::nullopt;
    }
    std::optional<domain::LocalDate> to;
    if (!field("effective_to").isNull()) {
        auto read = replicaDate(field("effective_to"));
        if (!read || !(*from < *read)) {
            return std::nullopt;
        }
        to = *read;
    }
    const auto created = scopeInstant(field("created_at"));
    if (!created) {
        return std::nullopt;
    }
    std::optional<domain::Instant> archived;
    if (!field("archived_at").isNull()) {
        const auto read = scopeInstant(field("archived_at"));
        if (!read) {
            return std::nullopt;
        }
        archived = *read;
    }
    auto record = LocalMetricTargetRecord::create({
        .id = std::move(*id),
        .portfolioId = std::move(*portfolio),
        .metricId = *metric.toString(),
        .scope = *scope,
        .dimension = *dimension,
        .valueNumerator = *numerator,
        .valueScale = valueScale,
        .valueKind = valueKind,
        .currencyCode = *currency,
        .notes = *notes,
        .sourceKind = *source,
        .effectivePeriod = domain::EffectiveDatePeriod(*from, to),
        .createdAt = *created,
        .archivedAt = archived,
    });
    if (!record) {
        return std::nullopt;
    }
    return std::move(*record);
}

QString metricTargetDigest(QStringView purpose, const CanonicalValue& value) {
    return protocolValue(sync::contentDigest(purpose, value));
}

}  // namespace

SharedMetricTargetV1::SharedMetricTargetV1(LocalMetricTargetRecord record)
    : record_(std::move(record)), content_(contentOf(record_)) {}

std::expected<SharedMetricTargetV1, sync::SyncFailure> SharedMetricTargetV1::decode(
    const CanonicalMap& map) {
    std::optional<LocalMetricTargetRecord> record = metricTargetRead(map);
    if (!record) {
        return std::unexpected(sync::SyncFailure{QStringLiteral("invalid_metric_target_content")});
    }
    return SharedMetricTargetV1(std::move(*record));
}

std::expected<SharedMetricTargetV1, sync::SyncFailure> SharedMetricTargetV1::decodeChange(
    const CanonicalValue& change) {
    const auto refused = [] {
        return std::unexpected(sync::SyncFailure{QStringLiteral("invalid_metric_target_change")});
    };
    const CanonicalMap* map = change.toObject();
    if (map == nullptr || !sync::exactKeys(*map, u"entity key unit action value blobs")) {
        return refused();
    }
    const CanonicalValue keyValue = map->value(QStringLiteral("key"));
    const CanonicalMap* key = keyValue.toObject();
    if (key == nullptr || !sync::exactKeys(*key, u"id")) {
        return refused();
    }
    const CanonicalValue entity = map->value(QStringLiteral("entity"));
    const CanonicalValue unit = map->value(QStringLiteral("unit"));
    const CanonicalValue action = map->value(QStringLiteral("action"));
    const CanonicalValue blobs = map->value(QStringLiteral("blobs"));
    const CanonicalValue value = map->value(QStringLiteral("value"));
    if (entity.toString() == nullptr || *entity.toString() != metricTargetEntity ||
        unit.toString() == nullptr || *unit.toString() != u"configuration" ||
        action.toString() == nullptr || *action.toString() != u"set" ||
        blobs.toArray() == nullptr || !blobs.toArray()->isEmpty() || value.toObject() == nullptr) {
        return refused();
    }
    auto decoded = decode(*value.toObject());
    const CanonicalValue id = key->value(QStringLiteral("id"));
    if (!decoded || id.toString() == nullptr ||
        *id.toString() != decoded->record().fields().id.text()) {
        return refused();
    }
    return decoded;
}

CanonicalMap SharedMetricTargetV1::contentOf(const LocalMetricTargetRecord& record) {
    const LocalMetricTargetRecord::Fields& f = record.fields();
    const std::optional<domain::DomainId>& target = f.scope.targetId();
    const std::optional<domain::LocalDate>& to = f.effectivePeriod.endExclusive();
    return CanonicalMap{
        {"version", "1"},
        {"id", f.id.text()},
        {"portfolio_id", f.portfolioId.text()},
        {"metric_id", f.metricId},
        {"scope_kind", domain::managementScopeKindName(f.scope.kind())},
        {"target_id", target ? CanonicalValue(target->text()) : CanonicalValue()},
        {"value_numerator", QString::number(f.valueNumerator)},
        {"value_scale", QString::number(f.valueScale)},
        {"value_kind", domain::targetValueKindName(f.valueKind)},
        {"currency_code", metricTargetOptional(f.currencyCode)},
        {"notes", metricTargetOptional(f.notes)},
        {"source_kind", base::enumText(f.sourceKind)},
        {"effective_from", f.effectivePeriod.start().text()},
        {"effective_to", to ? CanonicalValue(to->text()) : CanonicalValue()},
        {"created_at", f.createdAt.toCanonicalText()},
        {"archived_at",
         f.archivedAt ? CanonicalValue(f.archivedAt->toCanonicalText()) : CanonicalValue()},
        {"dimension_kind", domain::targetDimensionKindName(f.dimension.kind())},
        {"dimension_key", metricTargetOptional(f.dimension.key())},
    };
}

CanonicalMap SharedMetricTargetV1::change() const {
    return CanonicalMap{{"entity", metricTargetEntity},
                        {"key", CanonicalMap{{"id", record_.fields().id.text()}}},
                        {"unit", "configuration"},
                        {"action", "set"},
                        {"value", content_},
                        {"blobs", sync::CanonicalList{}}};
}

QString SharedMetricTargetV1::series() const {
    CanonicalMap series;
    for (const char* key : {"portfolio_id", "metric_id", "scope_kind", "target_id",
                            "dimension_kind", "dimension_key"}) {
        series.insert(QLatin1String(key), content_.value(QLatin1String(key)));
    }
    return metricTargetDigest(u"metric_target_series", series);
}

QString SharedMetricTargetV1::identityDigest() const {
    CanonicalMap identity = content_;
    identity.remove(QStringLiteral("effective_to"));
    identity.remove(QStringLiteral("archived_at"));
    return metricTargetDigest(u"metric_target_identity", identity);
}

QString SharedMetricTargetV1::digest() const {
    return metricTargetDigest(u"metric_target", content_);
}

}  // namespace corvel::data
