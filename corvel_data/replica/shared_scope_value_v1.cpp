#include "corvel_data/replica/shared_scope_value_v1.h"

#include "corvel_data/replica/replica_fields.h"
#include "corvel_data/replica/replica_record_value.h"
#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"
#include "corvel_sync_protocol/wire/wire_schema.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <utility>

namespace corvel::data {

namespace {

using domain::DomainId;
using domain::Instant;
using domain::LocalDate;
using sync::CanonicalList;
using sync::CanonicalMap;
using sync::CanonicalValue;
using sync::ProtocolResult;
using sync::SyncFailure;

QStringList scopeValueWords(const char* words) {
    return QString::fromLatin1(words).split(u' ');
}

SharedScopeForm scopeValueForm(SharedScopeKind kind, const char* entity, const char* keyField,
                               const char* contentKeys, const char* identityFields,
                               std::initializer_list<std::pair<const char*, const char*>> units,
                               const char* invalidCode) {
    SharedScopeForm form{
        .kind = kind,
        .entity = QString::fromLatin1(entity),
        .keyField = QString::fromLatin1(keyField),
        .contentKeys = scopeValueWords(contentKeys),
        .identityFields = scopeValueWords(identityFields),
        .units = {},
        .invalidCode = QString::fromLatin1(invalidCode),
    };
    for (const auto& [name, fields] : units) {
        form.units.append(SharedScopeUnit{QString::fromLatin1(name), scopeValueWords(fields)});
    }
    return form;
}

// In the order of SharedScopeKind.
const QList<SharedScopeForm>& scopeValueForms() {
    static const QList<SharedScopeForm> forms{
        scopeValueForm(SharedScopeKind::propertyRoot, "properties", "id",
                       "codec_version id portfolio_id display_name currency_code time_zone_id "
                       "source_listing_key created_at updated_at archived_at",
                       "id portfolio_id currency_code source_listing_key created_at",
                       {{"name", "display_name"},
                        {"time_zone", "time_zone_id"},
                        {"archive", "archived_at"},
                        {"modified_at", "updated_at"}},
                       "invalid_property_root"),
        scopeValueForm(
            SharedScopeKind::groupRoot, "property_groups", "id",
            "codec_version id portfolio_id display_name created_at updated_at "
            "archived_at",
            "id portfolio_id created_at",
            {{"name", "display_name"}, {"archive", "archived_at"}, {"modified_at", "updated_at"}},
            "invalid_group_root"),
        scopeValueForm(SharedScopeKind::membership, "property_group_memberships", "id",
                       "codec_version id portfolio_id property_group_id property_id "
                       "effective_from effective_to created_at",
                       "id portfolio_id property_group_id property_id effective_from created_at",
                       {{"closure", "effective_to"}}, "invalid_membership"),
        scopeValueForm(SharedScopeKind::propertyMetadata, "property_lifecycle_extensions",
                       "property_id",
                       "codec_version property_id portfolio_id nickname partial_location "
                       "active_from active_to notes display_order version updated_at",
                       "property_id portfolio_id",
                       {{"nickname", "nickname"},
                        {"location", "partial_location"},
                        {"active_period", "active_from active_to"},
                        {"notes", "notes"},
                        {"order", "display_order"},
                        {"revision", "version updated_at"}},
                       "invalid_property_metadata"),
        scopeValueForm(
            SharedScopeKind::groupMetadata, "property_group_lifecycle_extensions",
            "property_group_id",
            "codec_version property_group_id portfolio_id display_order version "
            "updated_at notes",
            "property_group_id portfolio_id",
            {{"notes", "notes"}, {"order", "display_order"}, {"revision", "version updated_at"}},
            "invalid_group_metadata"),
        scopeValueForm(SharedScopeKind::membershipOrder, "membership_order_extensions",
                       "membership_id",
                       "codec_version membership_id portfolio_id member_order version updated_at",
                       "membership_id portfolio_id",
                       {{"order", "member_order"}, {"revision", "version updated_at"}},
                       "invalid_membership_order"),
    };
    return forms;
}

std::unexpected<SyncFailure> scopeValueFailure(const QString& code) {
    return std::unexpected(SyncFailure{code});
}

CanonicalValue scopeValueOptional(const std::optional<QString>& text) {
    return text ? CanonicalValue(*text) : CanonicalValue();
}

CanonicalValue scopeValueOptional(const std::optional<Instant>& instant) {
    return instant ? CanonicalValue(instant->toCanonicalText()) : CanonicalValue();
}

CanonicalValue scopeValueOptional(const std::optional<LocalDate>& date) {
    return date ? CanonicalValue(date->text()) : CanonicalValue();
}

CanonicalValue scopeValueCounter(std::int64_t counter) {
    return CanonicalValue(QString::number(counter));
}

// The content map of the fields, keys in the kind's building order.
CanonicalMap scopeValueContent(const SharedScopeValueV1::Fields& fields) {
    if (const auto* property = std::get_if<domain::PropertyRecord>(&fields)) {
        return CanonicalMap{
            {"codec_version", "1"},
            {"id", property->id.text()},
            {"portfolio_id", property->portfolio_id.text()},
            {"display_name", property->display_name},
            {"currency_code", property->currency_code},
            {"time_zone_id", property->time_zone_id},
            {"source_listing_key", scopeValueOptional(property->source_listing_key)},
            {"created_at", property->created_at.toCanonicalText()},
            {"updated_at", property->updated_at.toCanonicalText()},
            {"archived_at", scopeValueOptional(property->archived_at)},
        };
    }
    if (const auto* group = std::get_if<domain::PropertyGroupRecord>(&fields)) {
        return CanonicalMap{
            {"codec_version", "1"},
            {"id", group->id.text()},
            {"portfolio_id", group->portfolio_id.text()},
            {"display_name", group->display_name},
            {"created_at", group->created_at.toCanonicalText()},
            {"updated_at", group->updated_at.toCanonicalText()},
            {"archived_at", scopeValueOptional(group->archived_at)},
        };
    }
    if (const auto* membership = std::get_if<domain::PropertyGroupMembershipRecord>(&fields)) {
        return CanonicalMap{
            {"codec_version", "1"},
            {"id", membership->id.text()},
            {"portfolio_id", membership->portfolio_id.text()},
            {"property_group_id", membership->property_group_id.text()},
            {"property_id", membership->property_id.text()},
            {"effective_from", membership->effective_from.toCanonicalText()},
            {"effective_to", scopeValueOptional(membership->effective_to)},
            {"created_at", membership->created_at.toCanonicalText()},
        };
    }
    if (const auto* listing = std::get_if<SharedPropertyMetadataFields>(&fields)) {
        return CanonicalMap{
            {"codec_version", "1"},
            {"property_id", listing->propertyId.text()},
            {"portfolio_id", listing->portfolioId.text()},
            {"nickname", scopeValueOptional(listing->nickname)},
            {"partial_location", scopeValueOptional(listing->partialLocation)},
            {"active_from", scopeValueOptional(listing->activeFrom)},
            {"active_to", scopeValueOptional(listing->activeTo)},
            {"notes", scopeValueOptional(listing->notes)},
            {"display_order", scopeValueCounter(listing->displayOrder)},
            {"version", scopeValueCounter(listing->version)},
            {"updated_at", listing->updatedAt.toCanonicalText()},
        };
    }
    if (const auto* group = std::get_if<SharedGroupMetadataFields>(&fields)) {
        return CanonicalMap{
            {"codec_version", "1"},
            {"property_group_id", group->propertyGroupId.text()},
            {"portfolio_id", group->portfolioId.text()},
            {"display_order", scopeValueCounter(group->displayOrder)},
            {"version", scopeValueCounter(group->version)},
            {"updated_at", group->updatedAt.toCanonicalText()},
            {"notes", scopeValueOptional(group->notes)},
        };
    }
    const auto& order = std::get<SharedMembershipOrderFields>(fields);
    return CanonicalMap{
        {"codec_version", "1"},
        {"membership_id", order.membershipId.text()},
        {"portfolio_id", order.portfolioId.text()},
        {"member_order", scopeValueCounter(order.memberOrder)},
        {"version", scopeValueCounter(order.version)},
        {"updated_at", order.updatedAt.toCanonicalText()},
    };
}

// The digest of a value whose canonical encoding is already known to succeed.
QString scopeValueDigest(const char* purpose, const CanonicalValue& value) {
    auto digest = sync::contentDigest(QString::fromLatin1(purpose), value);
    return digest ? std::move(*digest) : QString();
}

// Reads every field of one content map; the first refused read leaves `ok` false.
class ScopeValueReader {
public:
    explicit ScopeValueReader(const CanonicalMap& content) : content_(content) {}

    bool ok() const { return ok_; }
    CanonicalValue at(const char* key) const { return content_.value(QLatin1String(key)); }

    template <class T>
    std::optional<T> read(ProtocolResult<T> result) {
        if (!result) {
            ok_ = false;
            return std::nullopt;
        }
        return std::move(*result);
    }
    // Null gives an engaged optional holding none.
    template <class Read>
    auto nullable(const char* key, Read readValue) -> std::optional<
        std::optional<typename decltype(readValue(CanonicalValue()))::value_type>> {
        using T = typename decltype(readValue(CanonicalValue()))::value_type;
        const CanonicalValue value = at(key);
        if (value.isNull()) {
            return std::optional<T>();
        }
        auto read = readValue(value);
        if (!read) {
            ok_ = false;
            return std::nullopt;
        }
        return std::optional<T>(std::move(*read));
    }
    std::optional<DomainId> id(const char* key) { return read(replicaId(at(key))); }
    std::optional<Instant> instant(const char* key) { return read(scopeInstant(at(key))); }
    std::optional<std::optional<Instant>> optionalInstant(const char* key) {
        return nullable(key, [](const CanonicalValue& value) { return scopeInstant(value); });
    }
    std::optional<QString> text(const char* key, qsizetype minimum, qsizetype maximum) {
        return read(replicaText(at(key), minimum, maximum));
    }
    std::optional<std::optional<QString>> optionalText(const char* key, qsizetype minimum,
                                                       qsizetype maximum) {
        return nullable(key, [minimum, maximum](const CanonicalValue& value) {
            return replicaText(value, minimum, maximum);
        });
    }
    std::optional<std::optional<LocalDate>> optionalDate(const char* key) {
        return nullable(key, [](const CanonicalValue& value) { return replicaDate(value); });
    }
    std::optional<std::int64_t> counter(const char* key, std::int64_t minimum) {
        return read(scopeCounter(at(key), minimum));
    }
    void require(bool condition) { ok_ = ok_ && condition; }

private:
    const CanonicalMap& content_;
    bool ok_ = true;
};

bool scopeValueMatches(const CanonicalValue& value, const char* pattern) {
    const QString* text = value.toString();
    if (text == nullptr) {
        return false;
    }
    const QRegularExpression expression(
        QRegularExpression::anchoredPattern(QString::fromLatin1(pattern)));
    return expression.match(*text).hasMatch();
}

ProtocolResult<QString> scopeValueZone(const CanonicalValue& value) {
    const QString* text = value.toString();
    static const QRegularExpression zone(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z_]+(?:/[A-Za-z0-9_+.-]+)+")));
    if (text == nullptr || text->size() > 64 ||
        (*text != u"UTC" && !zone.match(*text).hasMatch())) {
        return sync::protocolFailure(QString());
    }
    return *text;
}

ProtocolResult<QString> scopeValueSourceKey(const CanonicalValue& value) {
    if (!scopeValueMatches(value, "[A-Za-z0-9._:-]{1,120}")) {
        return sync::protocolFailure(QString());
    }
    return *value.toString();
}

// Characters of the Unicode White_Space property, and the byte order mark.
bool scopeValueBlank(QChar unit) {
    const char16_t code = unit.unicode();
    return (code >= 0x0009 && code <= 0x000D) || code == 0x0020 || code == 0x0085 ||
           code == 0x00A0 || code == 0x1680 || (code >= 0x2000 && code <= 0x200A) ||
           code == 0x2028 || code == 0x2029 || code == 0x202F || code == 0x205F || code == 0x3000 ||
           code == 0xFEFF;
}

std::optional<SharedScopeValueV1::Fields> scopeValueRead(SharedScopeKind kind,
                                                         const CanonicalMap& content) {
    const SharedScopeForm& form = sharedScopeForm(kind);
    if (!valueKeys(content, form.contentKeys.mid(1).join(u' '))) {
        return std::nullopt;
    }
    ScopeValueReader reader(content);
    switch (kind) {
        case SharedScopeKind::propertyRoot: {
            auto name = reader.text("display_name", 1, 120);
            auto currency = reader.read(replicaCurrency(reader.at("currency_code")));
            auto zone = reader.read(scopeValueZone(reader.at("time_zone_id")));
            auto sourceKey = reader.nullable("source_listing_key", scopeValueSourceKey);
            auto id = reader.id("id");
            auto portfolio = reader.id("portfolio_id");
            auto created = reader.instant("created_at");
            auto updated = reader.instant("updated_at");
            auto archived = reader.optionalInstant("archived_at");
            if (!reader.ok()) {
                return std::nullopt;
            }
            return domain::PropertyRecord{
                .id = *id,
                .portfolio_id = *portfolio,
                .display_name = *name,
                .currency_code = *currency,
                .time_zone_id = *zone,
                .created_at = *created,
                .updated_at = *updated,
                .display_order = 0,
                .version = 1,
                .source_listing_key = *sourceKey,
                .archived_at = *archived,
            };
        }
        case SharedScopeKind::groupRoot: {
            auto name = reader.text("display_name", 1, 120);
            auto id = reader.id("id");
            auto portfolio = reader.id("portfolio_id");
            auto created = reader.instant("created_at");
            auto updated = reader.instant("updated_at");
            auto archived = reader.optionalInstant("archived_at");
            if (!reader.ok()) {
                return std::nullopt;
            }
            return domain::PropertyGroupRecord{
                .id = *id,
                .portfolio_id = *portfolio,
                .display_name = *name,
                .created_at = *created,
                .updated_at = *updated,
                .display_order = 0,
                .version = 1,
                .archived_at = *archived,
            };
        }
        case SharedScopeKind::membership: {
            auto from = reader.instant("effective_from");
            auto to = reader.optionalInstant("effective_to");
            auto id = reader.id("id");
            auto portfolio = reader.id("portfolio_id");
            auto group = reader.id("property_group_id");
            auto property = reader.id("property_id");
            auto created = reader.instant("created_at");
            reader.require(!from || !to || !*to || **to > *from);
            if (!reader.ok()) {
                return std::nullopt;
            }
            return domain::PropertyGroupMembershipRecord{
                .id = *id,
                .portfolio_id = *portfolio,
                .property_group_id = *group,
                .property_id = *property,
                .effective_from = *from,
                .effective_to = *to,
                .created_at = *created,
                .member_order = 0,
                .version = 1,
            };
        }
        case SharedScopeKind::propertyMetadata: {
            auto nickname = reader.optionalText("nickname", 1, 80);
            auto location = reader.optionalText("partial_location", 1, 240);
            auto notes = reader.optionalText("notes", 0, 2000);
            auto from = reader.optionalDate("active_from");
            auto to = reader.optionalDate("active_to");
            reader.require(!from || !to || !*from || !*to || !(*to)->isBefore(**from));
            auto property = reader.id("property_id");
            auto portfolio = reader.id("portfolio_id");
            auto order = reader.counter("display_order", 0);
            auto version = reader.counter("version", 1);
            auto updated = reader.instant("updated_at");
            if (!reader.ok()) {
                return std::nullopt;
            }
            return SharedPropertyMetadataFields{
                .propertyId = *property,
                .portfolioId = *portfolio,
                .nickname = *nickname,
                .partialLocation = *location,
                .activeFrom = *from,
                .activeTo = *to,
                .notes = *notes,
                .displayOrder = *order,
                .version = *version,
                .updatedAt = *updated,
            };
        }
        case SharedScopeKind::groupMetadata: {
            auto notes = reader.optionalText("notes", 1, 2000);
            reader.require(
                !notes || !*notes ||
                (!scopeValueBlank((*notes)->front()) && !scopeValueBlank((*notes)->back())));
            auto group = reader.id("property_group_id");
            auto portfolio = reader.id("portfolio_id");
            auto order = reader.counter("display_order", 0);
            auto version = reader.counter("version", 1);
            auto updated = reader.instant("updated_at");
            if (!reader.ok()) {
                return std::nullopt;
            }
            return SharedGroupMetadataFields{
                .propertyGroupId = *group,
                .portfolioId = *portfolio,
                .displayOrder = *order,
                .version = *version,
                .updatedAt = *updated,
                .notes = *notes,
            };
        }
        case SharedScopeKind::membershipOrder: {
            auto membership = reader.id("membership_id");
            auto portfolio = reader.id("portfolio_id");
            auto order = reader.counter("member_order", 0);
            auto version = reader.counter("version", 1);
            auto updated = reader.instant("updated_at");
            if (!reader.ok()) {
                return std::nullopt;
            }
            return SharedMembershipOrderFields{
                .membershipId = *membership,
                .portfolioId = *portfolio,
                .memberOrder = *order,
                .version = *version,
                .updatedAt = *updated,
            };
        }
    }
    return std::nullopt;
}

const QString* scopeValueText(const CanonicalMap& map, const char* key) {
    const CanonicalValue* value = map.find(QLatin1String(key));
    return value != nullptr ? value->toString() : nullptr;
}

QSet<QString> scopeValueKeySet(const CanonicalMap& map) {
    const QList<QString> keys = map.keys();
    return QSet<QString>(keys.cbegin(), keys.cend());
}

QSet<QString> scopeValueKeySet(const QStringList& keys) {
    return QSet<QString>(keys.cbegin(), keys.cend());
}

bool scopeValueSameMap(const char* purpose, const CanonicalMap& a, const CanonicalMap& b) {
    const auto first = sync::contentDigest(QString::fromLatin1(purpose), a);
    const auto second = sync::contentDigest(QString::fromLatin1(purpose), b);
    return first && second && *first == *second;
}

}  // namespace

const SharedScopeForm& sharedScopeForm(SharedScopeKind kind) {
    return scopeValueForms().at(static_cast<qsizetype>(kind));
}

const SharedScopeForm* sharedScopeFormOf(const QString& entity) {
    for (const SharedScopeForm& form : scopeValueForms()) {
        if (form.entity == entity) {
            return &form;
        }
    }
    return nullptr;
}

SharedScopeValueV1::SharedScopeValueV1(Fields fields, CanonicalMap content, QString identityDigest)
    : fields_(std::move(fields)),
      content_(std::move(content)),
      entityKey_(entity() + u':' + keyId().text()),
      identityDigest_(std::move(identityDigest)) {}

std::expected<SharedScopeValueV1, SyncFailure> SharedScopeValueV1::make(Fields fields) {
    const SharedScopeForm& form = sharedScopeForm(static_cast<SharedScopeKind>(fields.index()));
    CanonicalMap content = scopeValueContent(fields);
    CanonicalMap identity;
    for (const QString& field : form.identityFields) {
        identity.insert(field, content.value(field));
    }
    // Texts that canonical JSON cannot carry (an unpaired surrogate) could never be hashed or
    // sent: such content is refused here rather than failing later inside a digest.
    const auto digest = sync::contentDigest(
        u"scope_identity", CanonicalMap{{"entity", form.entity}, {"identity", identity}});
    if (!digest || !sync::canonicalBytes(content)) {
        return scopeValueFailure(form.invalidCode);
    }
    return SharedScopeValueV1(std::move(fields), std::move(content), *digest);
}

std::expected<SharedScopeValueV1, SyncFailure> SharedScopeValueV1::decode(
    const QString& entity, const CanonicalMap& content) {
    const SharedScopeForm* form = sharedScopeFormOf(entity);
    if (form == nullptr) {
        return scopeValueFailure(QStringLiteral("unsupported_scope_entity"));
    }
    return decode(form->kind, content);
}

std::expected<SharedScopeValueV1, SyncFailure> SharedScopeValueV1::decode(
    SharedScopeKind kind, const CanonicalMap& content) {
    auto fields = scopeValueRead(kind, content);
    if (!fields) {
        return scopeValueFailure(sharedScopeForm(kind).invalidCode);
    }
    return make(std::move(*fields));
}

CanonicalMap SharedScopeValueV1::contentOf(const Fields& fields) {
    return scopeValueContent(fields);
}

const DomainId& SharedScopeValueV1::keyId() const {
    return std::visit(
        [](const auto& fields) -> const DomainId& {
            using T = std::decay_t<decltype(fields)>;
            if constexpr (std::is_same_v<T, SharedPropertyMetadataFields>) {
                return fields.propertyId;
            } else if constexpr (std::is_same_v<T, SharedGroupMetadataFields>) {
                return fields.propertyGroupId;
            } else if constexpr (std::is_same_v<T, SharedMembershipOrderFields>) {
                return fields.membershipId;
            } else {
                return fields.id;
            }
        },
        fields_);
}

const DomainId& SharedScopeValueV1::portfolioId() const {
    return std::visit(
        [](const auto& fields) -> const DomainId& {
            using T = std::decay_t<decltype(fields)>;
            if constexpr (std::is_same_v<T, SharedPropertyMetadataFields> ||
                          std::is_same_v<T, SharedGroupMetadataFields> ||
                          std::is_same_v<T, SharedMembershipOrderFields>) {
                return fields.portfolioId;
            } else {
                return fields.portfolio_id;
            }
        },
        fields_);
}

CanonicalMap SharedScopeValueV1::key() const {
    CanonicalMap key;
    key.insert(keyField(), keyId().text());
    return key;
}

CanonicalMap SharedScopeValueV1::identity() const {
    CanonicalMap identity;
    for (const QString& field : identityFields()) {
        identity.insert(field, content_.value(field));
    }
    return identity;
}

CanonicalMap SharedScopeValueV1::unit(const QString& name) const {
    CanonicalMap fields;
    for (const SharedScopeUnit& unit : units()) {
        if (unit.name == name) {
            for (const QString& field : unit.fields) {
                fields.insert(field, content_.value(field));
            }
        }
    }
    return fields;
}

std::expected<CanonicalList, SyncFailure> SharedScopeValueV1::changesSince(
    const std::optional<SharedScopeValueV1>& previous) const {
    if (previous && previous->identityDigest_ != identityDigest_) {
        return scopeValueFailure(QStringLiteral("scope_identity_changed"));
    }
    CanonicalList changes;
    for (const SharedScopeUnit& unitForm : units()) {
        const CanonicalMap fields = unit(unitForm.name);
        if (previous && scopeValueDigest("scope_unit", fields) ==
                            scopeValueDigest("scope_unit", previous->unit(unitForm.name))) {
            continue;
        }
        changes.append(CanonicalMap{
            {"entity", entity()},
            {"key", key()},
            {"unit", unitForm.name},
            {"action", "set"},
            {"blobs", CanonicalList{}},
            {"value",
             CanonicalMap{{"codec_version", "1"}, {"identity", identity()}, {"fields", fields}}},
        });
    }
    return changes;
}

std::expected<SharedScopeValueV1, SyncFailure> SharedScopeValueV1::apply(
    const std::optional<SharedScopeValueV1>& previous, const CanonicalList& changes) {
    const auto refused = scopeValueFailure(QStringLiteral("invalid_scope_revision"));
    if (changes.isEmpty()) {
        return refused;
    }
    CanonicalMap working = previous ? previous->content_ : CanonicalMap{{"codec_version", "1"}};
    QString entity;
    QSet<QString> seenUnits;
    QSet<QString> givenFields;
    QList<std::pair<QString, CanonicalMap>> unitFields;
    std::optional<CanonicalMap> batchIdentity;
    std::optional<CanonicalMap> batchKey;
    for (const CanonicalValue& change : changes) {
        if (!sync::validateWireType(u"change", change)) {
            return refused;
        }
        const CanonicalMap& map = *change.toObject();
        const CanonicalValue value = map.value(QStringLiteral("value"));
        const CanonicalMap* valueMap = value.toObject();
        if (valueMap == nullptr || !sync::exactKeys(*valueMap, u"codec_version identity fields")) {
            return refused;
        }
        const QString changeEntity = *scopeValueText(map, "entity");
        if (entity.isEmpty()) {
            entity = changeEntity;
        }
        const QString* codec = scopeValueText(*valueMap, "codec_version");
        const QString* action = scopeValueText(map, "action");
        const QString unitName = *scopeValueText(map, "unit");
        const CanonicalValue blobs = map.value(QStringLiteral("blobs"));
        if (changeEntity != entity || codec == nullptr || *codec != u"1" || action == nullptr ||
            *action != u"set" || !blobs.toArray()->isEmpty() || seenUnits.contains(unitName)) {
            return refused;
        }
        const CanonicalValue identityValue = valueMap->value(QStringLiteral("identity"));
        const CanonicalValue keyValue = map.value(QStringLiteral("key"));
        const CanonicalValue fieldsValue = valueMap->value(QStringLiteral("fields"));
        const CanonicalMap* identity = identityValue.toObject();
        const CanonicalMap* key = keyValue.toObject();
        const CanonicalMap* fields = fieldsValue.toObject();
        if (identity == nullptr || key == nullptr || fields == nullptr) {
            return refused;
        }
        if ((batchIdentity &&
             !scopeValueSameMap("scope_identity_fields", *batchIdentity, *identity)) ||
            (batchKey && !scopeValueSameMap("scope_key", *batchKey, *key))) {
            return refused;
        }
        batchIdentity = *identity;
        for (const auto& [field, fieldValue] : fields->members()) {
            if (identity->contains(field) || givenFields.contains(field)) {
                return refused;
            }
        }
        seenUnits.insert(unitName);
        unitFields.append({unitName, *fields});
        for (const auto& [field, fieldValue] : fields->members()) {
            working.insert(field, fieldValue);
            givenFields.insert(field);
        }
        batchKey = *key;
    }
    for (const auto& [field, fieldValue] : batchIdentity->members()) {
        working.insert(field, fieldValue);
    }
    auto decoded = decode(entity, working);
    if (!decoded) {
        return refused;
    }
    const SharedScopeForm& form = decoded->form();
    const CanonicalValue* keyMember = batchKey->find(form.keyField);
    const QString* keyText = keyMember != nullptr ? keyMember->toString() : nullptr;
    if (scopeValueKeySet(*batchIdentity) != scopeValueKeySet(form.identityFields) ||
        batchKey->size() != 1 || keyText == nullptr || *keyText != decoded->keyId().text()) {
        return refused;
    }
    if (previous ? previous->identityDigest_ != decoded->identityDigest_
                 : seenUnits.size() != form.units.size()) {
        return refused;
    }
    for (const auto& [name, fields] : unitFields) {
        const auto unitForm =
            std::find_if(form.units.cbegin(), form.units.cend(),
                         [&name](const SharedScopeUnit& u) { return u.name == name; });
        if (unitForm == form.units.cend() ||
            scopeValueKeySet(fields) != scopeValueKeySet(unitForm->fields)) {
            return refused;
        }
    }
    return decoded;
}

}  // namespace corvel::data
