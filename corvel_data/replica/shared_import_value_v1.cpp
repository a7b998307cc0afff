#include "corvel_data/replica/shared_import_value_v1.h"

#include "corvel_data/replica/replica_fields.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"

#include <QList>
#include <QVariant>

#include <algorithm>
#include <array>
#include <utility>

namespace corvel::data {

namespace {

using sync::CanonicalMap;
using sync::CanonicalValue;
using sync::ProtocolCheck;
using sync::SyncFailure;
using ImportValueKind = SharedImportValueV1::Kind;

enum class ImportForm {
    id,
    optionalId,
    text,  // trimmed not empty, at most `maximum` UTF-16 code units, kept untrimmed
    optionalText,
    hash,  // 64 lower-case hexadecimal digits
    word,  // one of `words`
    instant,
    optionalInstant,
    counter,  // decimal text, at least `minimum`
    flag,     // a JSON boolean
    optionalDate,
    optionalCurrency,
    optionalAmount,  // decimal text of a signed 64-bit integer
    token,           // text(80) and the authority token rule of the link's kind
};

struct ImportField {
    QString name;
    ImportForm form;
    qsizetype bound = 0;  // the text bound, or the counter's minimum
    QStringList words = {};
};

struct ImportTable {
    QString entity;
    QList<ImportField> fields;
    QStringList mutableFields;
    QStringList names = {};
    QString spacedNames = {};
};

ImportField importField(const char* name, ImportForm form, qsizetype bound = 0) {
    return ImportField{.name = QString::fromLatin1(name), .form = form, .bound = bound};
}

ImportField importChoice(const char* name, const char* words) {
    return ImportField{.name = QString::fromLatin1(name),
                       .form = ImportForm::word,
                       .words = QString::fromLatin1(words).split(u' ')};
}

QStringList importNames(const char* spaced) {
    return QString::fromLatin1(spaced).split(u' ');
}

ImportTable importTable(const char* entity, QList<ImportField> fields, const char* mutables) {
    ImportTable table{.entity = QString::fromLatin1(entity),
                      .fields = std::move(fields),
                      .mutableFields = importNames(mutables)};
    for (const ImportField& field : table.fields) {
        table.names << field.name;
    }
    table.spacedNames = table.names.join(u' ');
    return table;
}

const char* const importDuplicateWords = "none skip replace";

const std::array<ImportTable, 4>& importTables() {
    using F = ImportForm;
    static const std::array<ImportTable, 4> tables{
        importTable(
            "import_batches",
            {
                importField("id", F::id),
                importField("portfolio_id", F::id),
                importField("source_profile_id", F::text, 80),
                importField("source_profile_version", F::text, 40),
                importField("file_hash", F::hash),
                importChoice("file_duplicate_decision", importDuplicateWords),
                importChoice("preview_status",
                             "ready mappingRequired duplicate invalid unsupportedProfile"),
                importChoice("commit_status", "pending committed failed"),
                importChoice("rollback_status", "notRequested eligible rolledBack conflicted"),
                importField("idempotency_key", F::text, 120),
                importField("commit_idempotency_key", F::optionalText, 120),
                importField("rollback_idempotency_key", F::optionalText, 120),
                importField("created_at", F::instant),
                importField("updated_at", F::instant),
                importField("committed_at", F::optionalInstant),
                importField("rolled_back_at", F::optionalInstant),
            },
            "preview_status commit_status rollback_status commit_idempotency_key "
            "rollback_idempotency_key updated_at committed_at rolled_back_at"),
        importTable("import_listing_mappings",
                    {
                        importField("id", F::id),
                        importField("portfolio_id", F::id),
                        importField("source_profile_id", F::text, 80),
                        importField("source_listing_key", F::text, 160),
                        importField("property_id", F::optionalId),
                        importChoice("state", "confirmed ambiguous"),
                        importChoice("status", "active archived"),
                        importField("user_confirmed", F::flag),
                        importField("version", F::counter, 1),
                        importField("source_provenance", F::text, 80),
                        importField("created_at", F::instant),
                        importField("updated_at", F::instant),
                        importField("archived_at", F::optionalInstant),
                    },
                    "status updated_at archived_at"),
        importTable("import_rows",
                    {
                        importField("id", F::id),
                        importField("batch_id", F::id),
                        importField("row_index", F::counter, 0),
                        importField("row_fingerprint", F::hash),
                        importField("sanitized_row_identity", F::text, 160),
                        importField("source_listing_key", F::text, 160),
                        importField("mapping_id", F::optionalId),
                        importField("property_id", F::optionalId),
                        importChoice("duplicate_decision", importDuplicateWords),
                        importChoice("status",
                                     "ready mappingRequired duplicate skipped committed failed "
                                     "rolledBack"),
                        importField("local_start_date", F::optionalDate),
                        importField("local_end_exclusive_date", F::optionalDate),
                        importField("currency_code", F::optionalCurrency),
                        importField("gross_amount_minor", F::optionalAmount),
                        importField("platform_fee_minor", F::optionalAmount),
                        importField("nightly_source_version", F::optionalText, 80),
                        importField("created_at", F::instant),
                        importField("updated_at", F::instant),
                    },
                    "mapping_id property_id status updated_at"),
        importTable("import_record_links",
                    {
                        importField("id", F::id),
                        importField("portfolio_id", F::id),
                        importField("batch_id", F::id),
                        importField("row_id", F::id),
                        importChoice("record_kind", "stay income expense"),
                        importField("record_id", F::id),
                        importField("authority_token_at_commit", F::token, 80),
                        importField("idempotency_key", F::text, 120),
                        importField("created_at", F::instant),
                        importField("rolled_back_at", F::optionalInstant),
                    },
                    "rolled_back_at"),
    };
    return tables;
}

const ImportTable& importTableOf(ImportValueKind kind) {
    return importTables().at(static_cast<std::size_t>(kind));
}

std::unexpected<sync::ProtocolFormatError> importRefused() {
    return sync::protocolFailure(QString());
}

template <class T>
ProtocolCheck importPassed(const sync::ProtocolResult<T>& result) {
    if (!result) {
        return std::unexpected(result.error());
    }
    return {};
}

// Characters of the Unicode White_Space property.
bool importBlank(QChar unit) {
    const char16_t code = unit.unicode();
    return (code >= 0x0009 && code <= 0x000D) || code == 0x0020 || code == 0x0085 ||
           code == 0x00A0 || code == 0x1680 || (code >= 0x2000 && code <= 0x200A) ||
           code == 0x2028 || code == 0x2029 || code == 0x202F || code == 0x205F || code == 0x3000;
}

ProtocolCheck importText(const CanonicalValue& value, qsizetype maximum) {
    const QString* text = value.toString();
    if (text == nullptr || text->size() > maximum ||
        std::all_of(text->cbegin(), text->cend(), importBlank)) {
        return importRefused();
    }
    return {};
}

// An expense's token is its authority revision, ":" and an instant; any other kind's token is
// the instant alone.
ProtocolCheck importToken(const QString& token, const QString& recordKind) {
    if (recordKind != u"expense") {
        return importPassed(scopeInstant(token));
    }
    const qsizetype colon = token.indexOf(u':');
    if (colon < 1) {
        return importRefused();
    }
    CORVEL_PROTOCOL_TRY(importPassed(scopeCounter(token.left(colon), 1)));
    return importPassed(scopeInstant(token.mid(colon + 1)));
}

ProtocolCheck importReadField(const ImportField& field, const CanonicalValue& value) {
    switch (field.form) {
        case ImportForm::optionalId:
        case ImportForm::optionalText:
        case ImportForm::optionalInstant:
        case ImportForm::optionalDate:
        case ImportForm::optionalCurrency:
        case ImportForm::optionalAmount:
            if (value.isNull()) {
                return {};
            }
            break;
        default:
            break;
    }
    switch (field.form) {
        case ImportForm::id:
        case ImportForm::optionalId:
            return importPassed(replicaId(value));
        case ImportForm::text:
        case ImportForm::optionalText:
        case ImportForm::token:
            return importText(value, field.bound);
        case ImportForm::hash:
            return importPassed(replicaFingerprint(value));
        case ImportForm::word:
            return importPassed(replicaWord(value, field.words));
        case ImportForm::instant:
        case ImportForm::optionalInstant:
            return importPassed(scopeInstant(value));
        case ImportForm::counter:
            return importPassed(scopeCounter(value, field.bound));
        case ImportForm::flag:
            return sync::requireProtocol(value.toBool().has_value(), "");
        case ImportForm::optionalDate:
            return importPassed(replicaDate(value));
        case ImportForm::optionalCurrency:
            return importPassed(replicaCurrency(value));
        case ImportForm::optionalAmount:
            return importPassed(replicaInteger(value));
    }
    return importRefused();
}

const QString* importMapText(const CanonicalMap& map, const char* field) {
    const CanonicalValue* value = map.find(QString::fromLatin1(field));
    return value != nullptr ? value->toString() : nullptr;
}

bool importIsNull(const CanonicalMap& map, const char* field) {
    const CanonicalValue* value = map.find(QString::fromLatin1(field));
    return value == nullptr || value->isNull();
}

bool importIs(const CanonicalMap& map, const char* field, const char* word) {
    const QString* text = importMapText(map, field);
    return text != nullptr && *text == QLatin1String(word);
}

// The rules of one kind that relate its fields.
ProtocolCheck importKindRules(ImportValueKind kind, const CanonicalMap& map) {
    switch (kind) {
        case ImportValueKind::batch:
            return sync::requireProtocol(!importIs(map, "preview_status", "unsupportedProfile") &&
                                             importIs(map, "commit_status", "committed") ==
                                                 !importIsNull(map, "committed_at") &&
                                             importIs(map, "rollback_status", "rolledBack") ==
                                                 !importIsNull(map, "rolled_back_at"),
                                         "");
        case ImportValueKind::mapping: {
            const bool confirmed = importIs(map, "state", "confirmed");
            const CanonicalValue* userConfirmed = map.find(QStringLiteral("user_confirmed"));
            const std::optional<bool> flag =
                userConfirmed != nullptr ? userConfirmed->toBool() : std::nullopt;
            return sync::requireProtocol(
                confirmed == !importIsNull(map, "property_id") && flag.has_value() &&
                    confirmed == *flag &&
                    importIs(map, "status", "archived") == !importIsNull(map, "archived_at"),
                "");
        }
        case ImportValueKind::row:
            return sync::requireProtocol(
                importIsNull(map, "mapping_id") == importIsNull(map, "property_id"), "");
        case ImportValueKind::link:
            return importToken(*importMapText(map, "authority_token_at_commit"),
                               *importMapText(map, "record_kind"));
    }
    return {};
}

std::unexpected<SyncFailure> importFailure(const QString& code) {
    return std::unexpected(SyncFailure{code});
}

}  // namespace

SharedImportValueV1::SharedImportValueV1(Kind kind, ReplicaRecordValue record)
    : kind_(kind),
      record_(std::move(record)),
      id_(*record_.content().find(QStringLiteral("id"))->toString()),
      entityKey_(record_.entityKey()) {}

const ReplicaRecordFamily& SharedImportValueV1::family() {
    static const ReplicaRecordFamily imports{
        .unit = QStringLiteral("record"),
        .keyPurpose = QStringLiteral("import_key"),
        .valuePurpose = QStringLiteral("import_record"),
        .valueField = QStringLiteral("content"),
        .identityPurpose = QString(),
        .invalidValue = QStringLiteral("invalid_import_record"),
        .invalidChange = QStringLiteral("invalid_import_change"),
    };
    return imports;
}

QString SharedImportValueV1::entityOf(Kind kind) {
    return importTableOf(kind).entity;
}

std::optional<SharedImportValueV1::Kind> SharedImportValueV1::kindOf(QStringView entity) {
    const auto& tables = importTables();
    for (std::size_t index = 0; index < tables.size(); ++index) {
        if (tables.at(index).entity == entity) {
            return static_cast<Kind>(index);
        }
    }
    return std::nullopt;
}

const QStringList& SharedImportValueV1::fieldsOf(Kind kind) {
    return importTableOf(kind).names;
}

const QStringList& SharedImportValueV1::mutableFieldsOf(Kind kind) {
    return importTableOf(kind).mutableFields;
}

sync::ProtocolResult<SharedImportValueV1> SharedImportValueV1::decodeKind(Kind kind,
                                                                          const CanonicalMap& map) {
    const ImportTable& table = importTableOf(kind);
    CORVEL_PROTOCOL_TRY(valueKeys(map, table.spacedNames));
    CanonicalMap content{{"codec_version", "1"}};
    for (const ImportField& field : table.fields) {
        CanonicalValue value = map.value(field.name);
        CORVEL_PROTOCOL_TRY(importReadField(field, value));
        content.insert(field.name, std::move(value));
    }
    CORVEL_PROTOCOL_TRY(importKindRules(kind, content));
    CanonicalMap key{{"id", content.value(QStringLiteral("id"))}};
    return SharedImportValueV1(
        kind, ReplicaRecordValue(table.entity, std::move(key), std::move(content), {}));
}

std::expected<SharedImportValueV1, SyncFailure> SharedImportValueV1::decode(
    const QString& entity, const CanonicalMap& map) {
    const std::optional<Kind> kind = kindOf(entity);
    auto value = kind ? decodeKind(*kind, map) : importRefused();
    if (!value) {
        return importFailure(family().invalidValue);
    }
    return std::move(*value);
}

std::expected<SharedImportValueV1, SyncFailure> SharedImportValueV1::decodeChange(
    const CanonicalValue& change) {
    return decodeReplicaChange<SharedImportValueV1>(
        change, family(),
        [](const QString& entity, const CanonicalMap& map) { return decode(entity, map); });
}

CanonicalMap SharedImportValueV1::change() const {
    return record_.change(family().unit);
}

QString SharedImportValueV1::digest() const {
    return record_.digest(family());
}

std::optional<QString> SharedImportValueV1::text(QStringView field) const {
    const CanonicalValue* value = record_.content().find(field.toString());
    const QString* text = value != nullptr ? value->toString() : nullptr;
    return text != nullptr ? std::optional(*text) : std::nullopt;
}

QString SharedImportValueV1::required(QStringView field) const {
    return text(field).value_or(QString());
}

std::expected<SharedImportValueV1, SyncFailure> decodeImportNativeRowV1(const QString& table,
                                                                        const SqlRow& row) {
    const auto kind = SharedImportValueV1::kindOf(table);
    if (!kind) {
        return importFailure(QStringLiteral("unsupported_native_capture_table"));
    }
    CanonicalMap map{{"codec_version", "1"}};
    for (const ImportField& field : importTableOf(*kind).fields) {
        const qsizetype column = row.columns.indexOf(field.name);
        if (column < 0) {
            continue;  // the decoder refuses the missing key
        }
        const QVariant& stored = row.values.at(column);
        CanonicalValue value;
        if (field.form == ImportForm::flag) {
            value =
                CanonicalValue(stored.typeId() == QMetaType::LongLong && stored.toLongLong() == 1);
        } else if (stored.isNull()) {
            value = CanonicalValue();
        } else if (stored.typeId() == QMetaType::QString) {
            value = stored.toString();
        } else if (stored.typeId() == QMetaType::LongLong) {
            const qint64 number = stored.toLongLong();
            const bool integerColumn =
                field.form == ImportForm::counter || field.form == ImportForm::optionalAmount;
            value = integerColumn ? CanonicalValue(QString::number(number))
                                  : CanonicalValue(std::int64_t{number});
        } else {
            // A real or a blob is no canonical text of any column: refused below.
            value = CanonicalValue(std::int64_t{0});
        }
        map.insert(field.name, std::move(value));
    }
    auto value = SharedImportValueV1::decodeKind(*kind, map);
    if (!value) {
        return importFailure(value.error().code);
    }
    return std::move(*value);
}

}  // namespace corvel::data
