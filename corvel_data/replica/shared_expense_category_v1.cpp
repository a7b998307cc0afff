#include "corvel_data/replica/shared_expense_category_v1.h"

#include "corvel_base/json/json.h"
#include "corvel_base/text/enum_text.h"
#include "corvel_data/replica/replica_fields.h"
#include "corvel_data/replica/replica_record_value.h"
#include "corvel_domain/expenses/expense_category.h"
#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"
#include "corvel_sync_protocol/wire/wire_schema.h"

#include <QSet>
#include <QStringList>

#include <stdexcept>

namespace corvel::data {

namespace {

using domain::ExpenseCategoryRecord;
using sync::CanonicalList;
using sync::CanonicalMap;
using sync::CanonicalValue;
using sync::SyncFailure;

constexpr std::int64_t categoryValueMaxOrder = 1'000'000;
constexpr qsizetype categoryValueMaxName = 120;
constexpr qsizetype categoryValueMaxTreatmentsText = 240;
constexpr qsizetype categoryValueMaxTreatments = 6;

const QStringList& categoryValueIdentityFields() {
    static const QStringList fields{
        QStringLiteral("codec_version"),
        QStringLiteral("id"),
        QStringLiteral("portfolio_id"),
        QStringLiteral("origin"),
        QStringLiteral("built_in_key"),
        QStringLiteral("receipt_expectation"),
        QStringLiteral("allowed_treatments_json"),
        QStringLiteral("is_utility_service"),
        QStringLiteral("created_at"),
    };
    return fields;
}

struct CategoryValueUnit {
    const char* unit;
    const char* field;
};

constexpr CategoryValueUnit categoryValueUnits[] = {
    {"name", "display_name"},
    {"order", "display_order"},
    {"archive", "archived_at"},
    {"modified_at", "updated_at"},
};

const CategoryValueUnit* categoryValueUnit(const QString& name) {
    for (const CategoryValueUnit& unit : categoryValueUnits) {
        if (name == QLatin1String(unit.unit)) {
            return &unit;
        }
    }
    return nullptr;
}

std::unexpected<SyncFailure> categoryValueFailure(const char* code) {
    return std::unexpected(SyncFailure{QString::fromLatin1(code)});
}

QString categoryValueDigest(const char* purpose, const CanonicalValue& value) {
    auto digest = sync::contentDigest(QString::fromLatin1(purpose), value);
    if (!digest) {
        // decode refuses every content without canonical bytes, so a value always has them.
        throw std::logic_error("an expense category value without canonical bytes");
    }
    return std::move(*digest);
}

CanonicalMap categoryValueIdentityOf(const CanonicalMap& map) {
    CanonicalMap identity;
    for (const QString& field : categoryValueIdentityFields()) {
        identity.insert(field, map.value(field));
    }
    return identity;
}

CanonicalValue categoryValueInstant(const std::optional<domain::Instant>& instant) {
    return instant ? CanonicalValue(instant->toCanonicalText()) : CanonicalValue();
}

QString categoryValueTreatmentsJson(const QList<domain::ExpenseTreatmentKind>& kinds) {
    base::JsonArray names;
    for (const domain::ExpenseTreatmentKind kind : kinds) {
        names.append(base::JsonValue(base::enumText(kind)));
    }
    return QString::fromUtf8(base::writeCompactJson(base::JsonValue(std::move(names))));
}

CanonicalMap categoryValueContent(const ExpenseCategoryRecord& record) {
    return CanonicalMap{
        {"codec_version", "1"},
        {"id", record.id.text()},
        {"portfolio_id", record.portfolioId.text()},
        {"origin", base::enumText(record.origin)},
        {"built_in_key", record.builtInKey ? CanonicalValue(*record.builtInKey) : CanonicalValue()},
        {"display_name", record.displayName},
        {"display_order", QString::number(record.displayOrder)},
        {"receipt_expectation", base::enumText(record.receiptExpectation)},
        {"allowed_treatments_json",
         categoryValueTreatmentsJson(record.allowedTreatmentSuggestions)},
        {"is_utility_service", record.isUtilityService},
        {"created_at", record.createdAt.toCanonicalText()},
        {"updated_at", record.updatedAt.toCanonicalText()},
        {"archived_at", categoryValueInstant(record.archivedAt)},
    };
}

// The treatments of a JSON text of 1 to 240 code units holding a list of 1 to 6 treatment names.
std::optional<QList<domain::ExpenseTreatmentKind>> categoryValueTreatments(
    const CanonicalValue& value) {
    const QString* text = value.toString();
    if (text == nullptr || text->size() > categoryValueMaxTreatmentsText) {
        return std::nullopt;
    }
    const auto read = base::readJson(text->toUtf8(), base::JsonReadOptions{.maxDepth = 2});
    const base::JsonArray* names = read ? read->toArray() : nullptr;
    if (names == nullptr || names->isEmpty() || names->size() > categoryValueMaxTreatments) {
        return std::nullopt;
    }
    QList<domain::ExpenseTreatmentKind> kinds;
    for (const base::JsonValue& name : *names) {
        const QString* word = name.toString();
        const auto kind = word != nullptr ? base::parseEnumText<domain::ExpenseTreatmentKind>(*word)
                                          : std::nullopt;
        if (!kind) {
            return std::nullopt;
        }
        kinds.append(*kind);
    }
    return kinds;
}

const QString* categoryValueText(const CanonicalMap& map, const QString& key) {
    const CanonicalValue* value = map.find(key);
    return value != nullptr ? value->toString() : nullptr;
}

}  // namespace

SharedExpenseCategoryV1::SharedExpenseCategoryV1(
    std::shared_ptr<const domain::ExpenseCategoryRecord> record, CanonicalMap content)
    : record_(std::move(record)), content_(std::move(content)) {}

std::expected<SharedExpenseCategoryV1, SyncFailure> SharedExpenseCategoryV1::capture(
    const ExpenseCategoryRecord& record) {
    return decode(categoryValueContent(record));
}

std::expected<SharedExpenseCategoryV1, SyncFailure> SharedExpenseCategoryV1::decode(
    const CanonicalMap& content) {
    const auto refused = categoryValueFailure("invalid_expense_category");
    if (!valueKeys(content,
                   u"id portfolio_id origin built_in_key display_name display_order "
                   u"receipt_expectation allowed_treatments_json is_utility_service "
                   u"created_at updated_at archived_at")) {
        return refused;
    }
    const QString* originText = categoryValueText(content, QStringLiteral("origin"));
    const auto origin = originText != nullptr
                            ? base::parseEnumText<domain::ExpenseCategoryOrigin>(*originText)
                            : std::nullopt;
    if (!origin) {
        return refused;
    }
    const CanonicalValue keyValue = content.value(QStringLiteral("built_in_key"));
    std::optional<QString> builtInKey;
    if (*origin == domain::ExpenseCategoryOrigin::builtIn) {
        // A built-in category names one entry of the catalogue; a custom one names none.
        if (keyValue.toString() == nullptr ||
            !domain::tryParseBuiltInExpenseCategory(*keyValue.toString())) {
            return refused;
        }
        builtInKey = *keyValue.toString();
    } else if (!keyValue.isNull()) {
        return refused;
    }
    const auto displayName =
        replicaText(content.value(QStringLiteral("display_name")), 1, categoryValueMaxName);
    const auto displayOrder = scopeCounter(content.value(QStringLiteral("display_order")), 0);
    const auto treatments =
        categoryValueTreatments(content.value(QStringLiteral("allowed_treatments_json")));
    if (!displayName || !displayOrder || *displayOrder > categoryValueMaxOrder || !treatments) {
        return refused;
    }
    const auto id = replicaId(content.value(QStringLiteral("id")));
    const auto portfolioId = replicaId(content.value(QStringLiteral("portfolio_id")));
    const QString* receiptText = categoryValueText(content, QStringLiteral("receipt_expectation"));
    const auto receipt = receiptText != nullptr
                             ? base::parseEnumText<domain::ReceiptExpectation>(*receiptText)
                             : std::nullopt;
    const CanonicalValue utility = content.value(QStringLiteral("is_utility_service"));
    const CanonicalValue archivedValue = content.value(QStringLiteral("archived_at"));
    const auto createdAt = scopeInstant(content.value(QStringLiteral("created_at")));
    const auto updatedAt = scopeInstant(content.value(QStringLiteral("updated_at")));
    std::optional<domain::Instant> archivedAt;
    if (!archivedValue.isNull()) {
        const auto archived = scopeInstant(archivedValue);
        if (!archived) {
            return refused;
        }
        archivedAt = *archived;
    }
    if (!id || !portfolioId || !receipt || !utility.isBool() || !createdAt || !updatedAt) {
        return refused;
    }
    auto record = std::make_shared<const ExpenseCategoryRecord>(ExpenseCategoryRecord{
        .id = *id,
        .portfolioId = *portfolioId,
        .origin = *origin,
        .builtInKey = builtInKey,
        .isUtilityService = *utility.toBool(),
        .displayName = *displayName,
        .displayOrder = *displayOrder,
        .receiptExpectation = *receipt,
        .allowedTreatmentSuggestions = *treatments,
        .createdAt = *createdAt,
        .updatedAt = *updatedAt,
        .archivedAt = archivedAt,
    });
    CanonicalMap written = categoryValueContent(*record);
    // Every digest of the value is taken over canonical bytes: a name those cannot hold (a lone
    // surrogate) is refused here rather than failing a digest later.
    if (!sync::canonicalBytes(written)) {
        return refused;
    }
    return SharedExpenseCategoryV1(std::move(record), std::move(written));
}

std::expected<SharedExpenseCategoryV1, SyncFailure> SharedExpenseCategoryV1::apply(
    const std::optional<SharedExpenseCategoryV1>& previous, const CanonicalList& changes) {
    const auto refused = categoryValueFailure("invalid_expense_category_revision");
    CanonicalMap working = previous ? previous->content() : CanonicalMap();
    std::optional<QString> expectedIdentity =
        previous ? std::optional(previous->identityDigest()) : std::nullopt;
    QSet<QString> seen;
    for (const CanonicalValue& change : changes) {
        if (!sync::validateWireType(u"change", change)) {
            return refused;
        }
        const CanonicalMap& map = *change.toObject();
        const QString* unitName = categoryValueText(map, QStringLiteral("unit"));
        const CanonicalValue keyValue = map.value(QStringLiteral("key"));
        const CanonicalValue fieldsValue = map.value(QStringLiteral("value"));
        const CanonicalMap* key = keyValue.toObject();
        const CanonicalMap* fields = fieldsValue.toObject();
        if (unitName == nullptr || key == nullptr || fields == nullptr ||
            !sync::exactKeys(*key, u"id")) {
            return refused;
        }
        const CategoryValueUnit* unit = categoryValueUnit(*unitName);
        if (unit == nullptr || seen.contains(*unitName)) {
            return refused;
        }
        seen.insert(*unitName);
        const QString* entity = categoryValueText(map, QStringLiteral("entity"));
        const QString* action = categoryValueText(map, QStringLiteral("action"));
        const CanonicalValue blobs = map.value(QStringLiteral("blobs"));
        const QString* keyId = categoryValueText(*key, QStringLiteral("id"));
        const QString* valueId = categoryValueText(*fields, QStringLiteral("id"));
        if (entity == nullptr || *entity != u"expense_categories" || action == nullptr ||
            *action != u"set" || blobs.toArray() == nullptr || !blobs.toArray()->isEmpty() ||
            keyId == nullptr || valueId == nullptr || *keyId != *valueId) {
            return refused;
        }
        const QString unitField = QString::fromLatin1(unit->field);
        if (!sync::exactKeys(*fields,
                             categoryValueIdentityFields().join(u' ') + u' ' + unitField)) {
            return refused;
        }
        const CanonicalMap identity = categoryValueIdentityOf(*fields);
        const auto digest = sync::contentDigest(u"expense_category_identity", identity);
        if (!digest || (expectedIdentity && *expectedIdentity != *digest)) {
            return refused;
        }
        expectedIdentity = *digest;
        for (const auto& [field, fieldValue] : identity.members()) {
            working.insert(field, fieldValue);
        }
        working.insert(unitField, fields->value(unitField));
    }
    if (seen.isEmpty() || (!previous && seen.size() != std::ssize(categoryValueUnits))) {
        return refused;
    }
    auto value = decode(working);
    if (!value) {
        return refused;
    }
    return value;
}

const domain::DomainId& SharedExpenseCategoryV1::id() const {
    return record_->id;
}

const domain::DomainId& SharedExpenseCategoryV1::portfolioId() const {
    return record_->portfolioId;
}

const std::optional<QString>& SharedExpenseCategoryV1::builtInKey() const {
    return record_->builtInKey;
}

CanonicalMap SharedExpenseCategoryV1::identity() const {
    return categoryValueIdentityOf(content_);
}

QString SharedExpenseCategoryV1::identityDigest() const {
    return categoryValueDigest("expense_category_identity", identity());
}

QString SharedExpenseCategoryV1::contentDigest() const {
    return categoryValueDigest("expense_category", content_);
}

std::expected<CanonicalList, SyncFailure> SharedExpenseCategoryV1::changesSince(
    const std::optional<SharedExpenseCategoryV1>& previous) const {
    if (previous && previous->identityDigest() != identityDigest()) {
        return categoryValueFailure("expense_category_identity_changed");
    }
    const CanonicalMap identityMap = identity();
    CanonicalList changes;
    for (const CategoryValueUnit& unit : categoryValueUnits) {
        const QString field = QString::fromLatin1(unit.field);
        const CanonicalValue current = content_.value(field);
        if (previous && previous->content().value(field) == current) {
            continue;
        }
        CanonicalMap value = identityMap;
        value.insert(field, current);
        changes.append(CanonicalMap{
            {"entity", "expense_categories"},
            {"key", CanonicalMap{{"id", record_->id.text()}}},
            {"unit", QString::fromLatin1(unit.unit)},
            {"action", "set"},
            {"value", std::move(value)},
            {"blobs", CanonicalList{}},
        });
    }
    return changes;
}

}  // namespace corvel::data
