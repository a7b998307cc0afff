#include "corvel_data/replica/field_unit_form.h"

#include "corvel_data/replica/replica_fields.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"
#include "corvel_sync_protocol/wire/wire_schema.h"

#include <QSet>

namespace corvel::data {

namespace {

using sync::CanonicalList;
using sync::CanonicalMap;
using sync::CanonicalValue;
using sync::SyncFailure;

const QString* unitFormText(const CanonicalMap& map, const QString& key) {
    const CanonicalValue* value = map.find(key);
    return value != nullptr ? value->toString() : nullptr;
}

const FieldUnit* unitFormUnit(const FieldUnitForm& form, const QString& name) {
    for (const FieldUnit& unit : form.units) {
        if (unit.name == name) {
            return &unit;
        }
    }
    return nullptr;
}

}  // namespace

std::expected<QString, SyncFailure> fieldUnitKeyOf(const FieldUnitForm& form,
                                                   const CanonicalValue& change) {
    if (auto wire = sync::validateWireType(u"change", change); !wire) {
        return std::unexpected(SyncFailure{wire.error().code});
    }
    const CanonicalMap& map = *change.toObject();
    const CanonicalValue key = map.value(QStringLiteral("key"));
    const CanonicalMap& keyMap = *key.toObject();
    if (auto keys = sync::exactKeys(keyMap, form.keyField); !keys) {
        return std::unexpected(SyncFailure{keys.error().code});
    }
    if (*unitFormText(map, QStringLiteral("entity")) != form.entity) {
        return std::unexpected(SyncFailure{form.unsupportedEntity});
    }
    const QString* id = unitFormText(keyMap, form.keyField);
    if (id == nullptr) {
        return std::unexpected(SyncFailure{QStringLiteral("unknown_or_missing_field")});
    }
    auto parsed = domain::DomainId::parse(*id);
    if (!parsed) {
        return std::unexpected(SyncFailure{parsed.error().message()});
    }
    return form.entity + u':' + parsed->text();
}

std::optional<CanonicalMap> fieldUnitMap(const FieldUnitForm& form, const CanonicalMap& content,
                                         const QString& unit) {
    const FieldUnit* found = unitFormUnit(form, unit);
    if (found == nullptr) {
        return std::nullopt;
    }
    CanonicalMap map;
    for (const QString& field : found->fields) {
        map.insert(field, content.value(field));
    }
    return map;
}

CanonicalList fieldUnitChanges(const FieldUnitForm& form, const CanonicalMap& content,
                               const CanonicalMap* previous) {
    CanonicalList changes;
    for (const FieldUnit& unit : form.units) {
        const CanonicalMap current = *fieldUnitMap(form, content, unit.name);
        if (previous != nullptr) {
            const CanonicalMap earlier = *fieldUnitMap(form, *previous, unit.name);
            const auto currentDigest = sync::contentDigest(form.unitPurpose, current);
            const auto earlierDigest = sync::contentDigest(form.unitPurpose, earlier);
            if (currentDigest && earlierDigest && *currentDigest == *earlierDigest) {
                continue;
            }
        }
        CanonicalMap value{{"version", "1"},
                           {"created_at", content.value(QStringLiteral("created_at"))}};
        for (const auto& [field, fieldValue] : current.members()) {
            value.insert(field, fieldValue);
        }
        changes.append(CanonicalMap{
            {"entity", form.entity},
            {"key", CanonicalMap{{form.keyField, content.value(form.keyField)}}},
            {"unit", unit.name},
            {"action", "set"},
            {"value", std::move(value)},
            {"blobs", CanonicalList{}},
        });
    }
    return changes;
}

std::optional<CanonicalMap> applyFieldUnits(const FieldUnitForm& form, const CanonicalMap* previous,
                                            const CanonicalList& changes) {
    CanonicalMap working = previous != nullptr ? *previous : CanonicalMap();
    std::optional<QString> expectedKey;
    if (previous != nullptr) {
        const QString* id = unitFormText(*previous, form.keyField);
        if (id == nullptr) {
            return std::nullopt;
        }
        expectedKey = form.entity + u':' + *id;
    }
    QSet<QString> seen;
    for (const CanonicalValue& change : changes) {
        const auto key = fieldUnitKeyOf(form, change);
        if (!key || (expectedKey && *key != *expectedKey)) {
            return std::nullopt;
        }
        expectedKey = *key;
        const CanonicalMap& map = *change.toObject();
        const QString* unitName = unitFormText(map, QStringLiteral("unit"));
        const FieldUnit* unit = unitName != nullptr ? unitFormUnit(form, *unitName) : nullptr;
        if (unit == nullptr || seen.contains(unit->name)) {
            return std::nullopt;
        }
        seen.insert(unit->name);
        const CanonicalValue blobs = map.value(QStringLiteral("blobs"));
        const CanonicalValue value = map.value(QStringLiteral("value"));
        const QString* action = unitFormText(map, QStringLiteral("action"));
        if (action == nullptr || *action != u"set" || blobs.toArray() == nullptr ||
            !blobs.toArray()->isEmpty() || value.toObject() == nullptr) {
            return std::nullopt;
        }
        const CanonicalMap& fields = *value.toObject();
        const QString* version = unitFormText(fields, QStringLiteral("version"));
        const CanonicalValue createdAt = fields.value(QStringLiteral("created_at"));
        if (!sync::exactKeys(fields,
                             QStringLiteral("version created_at ") + unit->fields.join(u' ')) ||
            version == nullptr || *version != u"1" || !scopeInstant(createdAt)) {
            return std::nullopt;
        }
        if (const CanonicalValue* held = working.find(QStringLiteral("created_at"));
            held != nullptr && *held != createdAt) {
            return std::nullopt;
        }
        const CanonicalValue keyMap = map.value(QStringLiteral("key"));
        working.insert(QStringLiteral("version"), "1");
        working.insert(form.keyField, keyMap.toObject()->value(form.keyField));
        working.insert(QStringLiteral("created_at"), createdAt);
        for (const QString& field : unit->fields) {
            working.insert(field, fields.value(field));
        }
    }
    if (seen.isEmpty() || (previous == nullptr && seen.size() != form.units.size())) {
        return std::nullopt;
    }
    return working;
}

}  // namespace corvel::data
