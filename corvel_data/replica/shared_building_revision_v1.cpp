#include "corvel_data/replica/shared_building_revision_v1.h"

#include "corvel_data/replica/replica_fields.h"
#include "corvel_data/replica/replica_record_value.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"

#include <QRegularExpression>

namespace corvel::data {

namespace {

using sync::CanonicalList;
using sync::CanonicalMap;
using sync::CanonicalValue;
using sync::SyncFailure;

// Most UTF-16 units of one payload text.
constexpr qsizetype buildingRevisionMaxPayload = 1'048'576;

std::unexpected<SyncFailure> buildingRevisionRefused() {
    return std::unexpected(SyncFailure{QStringLiteral("invalid_shared_building_revision")});
}

// An area as decimal text of at least 1, without sign or leading zero.
bool buildingRevisionArea(const CanonicalValue& value) {
    static const QRegularExpression pattern(QStringLiteral("^(0|[1-9][0-9]*)$"));
    const QString* text = value.toString();
    return text != nullptr && pattern.match(*text).hasMatch() && *text != u"0";
}

// The object of each member of a list value, each with exactly `keys`; nullopt otherwise.
std::optional<QList<const CanonicalMap*>> buildingRevisionObjects(const CanonicalValue& value,
                                                                  QStringView keys) {
    const CanonicalList* list = value.toArray();
    if (list == nullptr) {
        return std::nullopt;
    }
    QList<const CanonicalMap*> objects;
    for (const CanonicalValue& entry : *list) {
        const CanonicalMap* object = entry.toObject();
        if (object == nullptr || !sync::exactKeys(*object, keys)) {
            return std::nullopt;
        }
        objects.append(object);
    }
    return objects;
}

// The shape rules of the payload that the configuration reader leaves open: exact keys at every
// level, a canonical recorded instant and area texts of at least 1.
bool buildingRevisionPayloadShape(const CanonicalMap& payload) {
    if (!sync::exactKeys(payload,
                         u"schema_version building_id group_id portfolio_id currency "
                         u"version operation_id recorded_at layouts") ||
        !scopeInstant(payload.value(QStringLiteral("recorded_at")))) {
        return false;
    }
    const auto layouts = buildingRevisionObjects(
        payload.value(QStringLiteral("layouts")),
        u"id revision effective_from enabled whole_area area_unit spaces mappings "
        u"physical_areas_reviewed");
    if (!layouts) {
        return false;
    }
    for (const CanonicalMap* layout : *layouts) {
        if (!buildingRevisionArea(layout->value(QStringLiteral("whole_area")))) {
            return false;
        }
        const auto spaces =
            buildingRevisionObjects(layout->value(QStringLiteral("spaces")), u"id name area");
        const auto mappings = buildingRevisionObjects(layout->value(QStringLiteral("mappings")),
                                                      u"property_id spaces");
        if (!spaces || !mappings) {
            return false;
        }
        for (const CanonicalMap* space : *spaces) {
            if (!buildingRevisionArea(space->value(QStringLiteral("area")))) {
                return false;
            }
        }
    }
    return true;
}

bool buildingRevisionText(const CanonicalMap& content, const char* key, const QString& expected) {
    const CanonicalValue* value = content.find(QLatin1String(key));
    const QString* text = value != nullptr ? value->toString() : nullptr;
    return text != nullptr && *text == expected;
}

}  // namespace

SharedBuildingRevisionV1::SharedBuildingRevisionV1(
    domain::SharedBuildingConfiguration configuration)
    : configuration_(std::move(configuration)),
      payloadJson_(QString::fromUtf8(configuration_.toJsonText())),
      content_{
          {"codec_version", "1"},
          {"portfolio_id", configuration_.portfolioId().text()},
          {"group_id", configuration_.groupId().text()},
          {"building_id", configuration_.buildingId().text()},
          {"version", QString::number(configuration_.version())},
          {"operation_id", configuration_.operationId().text()},
          {"payload_json", payloadJson_},
      } {}

std::expected<SharedBuildingRevisionV1, SyncFailure> SharedBuildingRevisionV1::decode(
    const CanonicalMap& content) {
    if (!valueKeys(content,
                   u"portfolio_id group_id building_id version operation_id "
                   u"payload_json")) {
        return buildingRevisionRefused();
    }
    const CanonicalValue payloadValue = content.value(QStringLiteral("payload_json"));
    const QString* payloadText = payloadValue.toString();
    if (payloadText == nullptr || payloadText->size() > buildingRevisionMaxPayload) {
        return buildingRevisionRefused();
    }
    const auto payload = replicaJsonText(payloadValue);
    if (!payload || !buildingRevisionPayloadShape(payload->object)) {
        return buildingRevisionRefused();
    }
    auto configuration = domain::SharedBuildingConfiguration::fromJson(payload->object);
    if (!configuration) {
        return buildingRevisionRefused();
    }
    const auto version = scopeCounter(content.value(QStringLiteral("version")), 1);
    if (!buildingRevisionText(content, "portfolio_id", configuration->portfolioId().text()) ||
        !buildingRevisionText(content, "group_id", configuration->groupId().text()) ||
        !buildingRevisionText(content, "building_id", configuration->buildingId().text()) ||
        !buildingRevisionText(content, "operation_id", configuration->operationId().text()) ||
        !version || *version != configuration->version()) {
        return buildingRevisionRefused();
    }
    return SharedBuildingRevisionV1(std::move(*configuration));
}

std::expected<SharedBuildingRevisionV1, SyncFailure> SharedBuildingRevisionV1::decodeChange(
    const CanonicalValue& change) {
    const auto refused =
        std::unexpected(SyncFailure{QStringLiteral("invalid_shared_building_change")});
    const auto read = readReplicaSetChange(change, QStringLiteral("record"));
    if (!read || read->entity != u"shared_building_versions" ||
        !sync::exactKeys(read->key, u"portfolio_id group_id version")) {
        return refused;
    }
    auto revision = decode(read->value);
    if (!revision) {
        return refused;
    }
    // The key names the decoded texts exactly: "01" is no version.
    for (const char* field : {"portfolio_id", "group_id", "version"}) {
        const CanonicalValue* sent = read->key.find(QLatin1String(field));
        if (sent == nullptr || *sent != revision->content_.value(QLatin1String(field))) {
            return refused;
        }
    }
    return revision;
}

std::expected<SharedBuildingRevisionV1, SyncFailure> SharedBuildingRevisionV1::capture(
    const domain::SharedBuildingConfiguration& configuration) {
    return decode(SharedBuildingRevisionV1(configuration).content_);
}

CanonicalMap SharedBuildingRevisionV1::changeKey() const {
    return CanonicalMap{
        {"portfolio_id", configuration_.portfolioId().text()},
        {"group_id", configuration_.groupId().text()},
        {"version", QString::number(configuration_.version())},
    };
}

CanonicalMap SharedBuildingRevisionV1::change() const {
    return CanonicalMap{
        {"entity", "shared_building_versions"},
        {"key", changeKey()},
        {"unit", "record"},
        {"action", "set"},
        {"value", content_},
        {"blobs", CanonicalList{}},
    };
}

QString SharedBuildingRevisionV1::key() const {
    return configuration_.groupId().text() + u':' + QString::number(configuration_.version());
}

}  // namespace corvel::data
