#include "corvel_data/replica/shared_income_value_v1.h"

#include "corvel_data/replica/income_value_texts.h"
#include "corvel_data/replica/replica_fields.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"

#include <QList>
#include <QVariant>

#include <array>
#include <utility>

namespace corvel::data {

namespace {

using sync::CanonicalMap;
using sync::CanonicalValue;
using sync::ProtocolCheck;
using sync::SyncFailure;
using Kind = SharedIncomeValueV1::Kind;

enum class IncomeForm {
    id,
    optionalId,
    date,
    optionalDate,
    integer,          // any signed 64-bit integer
    optionalInteger,  // null or any signed 64-bit integer
    counter,          // at least `minimum`
    optionalCounter,
    currency,
    digest,
    optionalDigest,
    text,  // `minimum` to `maximum` code points
    optionalText,
    word,  // one of `words`
    optionalWord,
    instant,
    optionalInstant,
    bookingText,  // null or a booking metadata JSON text
    payoutText,   // null or a payout breakdown JSON text
};

struct IncomeField {
    QString name;
    IncomeForm form;
    bool identity = false;
    qsizetype minimum = 0;
    qsizetype maximum = 0;
    QStringList words = {};
};

struct IncomeTable {
    QString entity;
    QString keyField;
    QList<IncomeField> fields;
    QStringList names = {};       // the field names, in order
    QString spacedNames = {};     // the same, space-separated, for the key-set check
    QStringList identities = {};  // the identity fields, in order
};

QStringList incomeWords(const char* spaced) {
    return QString::fromLatin1(spaced).split(u' ');
}

IncomeField incomeField(const char* name, IncomeForm form, bool identity = false) {
    return IncomeField{.name = QString::fromLatin1(name), .form = form, .identity = identity};
}

IncomeField incomeBounded(const char* name, IncomeForm form, qsizetype minimum, qsizetype maximum,
                          bool identity = false) {
    return IncomeField{.name = QString::fromLatin1(name),
                       .form = form,
                       .identity = identity,
                       .minimum = minimum,
                       .maximum = maximum};
}

IncomeField incomeChoice(const char* name, IncomeForm form, const char* words,
                         bool identity = false) {
    return IncomeField{.name = QString::fromLatin1(name),
                       .form = form,
                       .identity = identity,
                       .words = incomeWords(words)};
}

IncomeTable incomeTable(const char* entity, const char* keyField, QList<IncomeField> fields) {
    IncomeTable table{.entity = QString::fromLatin1(entity),
                      .keyField = QString::fromLatin1(keyField),
                      .fields = std::move(fields)};
    for (const IncomeField& field : table.fields) {
        table.names << field.name;
        if (field.identity) {
            table.identities << field.name;
        }
    }
    table.spacedNames = table.names.join(u' ');
    return table;
}

const char* const incomeSourceKinds = "manual import platform";
const char* const incomeReviewStates = "pending confirmed rejected";
const char* const incomeManualSources =
    "direct_booking airbnb_manual vrbo_manual booking_com_manual other_platform_manual "
    "bank_or_statement_manual cash_or_other_manual adjustment";
const char* const incomeProvenanceStates =
    "sourceProvidedExact userConfirmedExact deterministicallyDerived incompleteUnavailable";

// The fields both nightly kinds share after their parent ids; every one is an identity field.
QList<IncomeField> incomeNightlyTail(bool amountOptional) {
    return {
        incomeField("property_id", IncomeForm::id, true),
        incomeField("local_date", IncomeForm::date, true),
        incomeField("amount_minor",
                    amountOptional ? IncomeForm::optionalInteger : IncomeForm::integer, true),
        incomeField("currency_code", IncomeForm::currency, true),
        incomeChoice("provenance_state", IncomeForm::word, incomeProvenanceStates, true),
        incomeBounded("provenance_version", IncomeForm::text, 1, 80, true),
        incomeBounded("calculation_version", IncomeForm::optionalText, 0, 1 << 30, true),
        incomeBounded("remainder_policy", IncomeForm::optionalText, 0, 1 << 30, true),
        incomeBounded("remainder_rank", IncomeForm::optionalCounter, 0, 0, true),
        incomeBounded("source_key", IncomeForm::optionalText, 1, 240, true),
        incomeField("created_at", IncomeForm::instant, true),
    };
}

// The fields of the manual-entry metadata both extensions share.
QList<IncomeField> incomeManualMetadata() {
    return {
        incomeChoice("manual_source_kind", IncomeForm::optionalWord, incomeManualSources),
        incomeField("request_id", IncomeForm::optionalId),
        incomeField("manual_entry_group_id", IncomeForm::optionalId),
        incomeBounded("source_label", IncomeForm::optionalText, 1, 80),
        incomeBounded("external_reference", IncomeForm::optionalText, 1, 160),
        incomeField("audit_correlation_id", IncomeForm::optionalId),
    };
}

const std::array<IncomeTable, 7>& incomeTables() {
    static const std::array<IncomeTable, 7> tables{
        incomeTable(
            "stays", "id",
            {
                incomeField("id", IncomeForm::id, true),
                incomeField("portfolio_id", IncomeForm::id, true),
                incomeField("property_id", IncomeForm::id),
                incomeField("check_in_date", IncomeForm::date),
                incomeField("check_out_date", IncomeForm::date),
                incomeField("accommodation_amount_minor", IncomeForm::integer),
                incomeField("currency_code", IncomeForm::currency),
                incomeChoice("source_kind", IncomeForm::word, incomeSourceKinds, true),
                incomeBounded("source_key", IncomeForm::optionalText, 1, 240, true),
                incomeField("source_fingerprint", IncomeForm::optionalDigest, true),
                incomeBounded("import_link_key", IncomeForm::optionalText, 1, 240, true),
                incomeChoice("review_state", IncomeForm::word, incomeReviewStates),
                incomeChoice("nightly_breakdown_state", IncomeForm::word, "incomplete complete"),
                incomeBounded("active_nightly_version", IncomeForm::optionalText, 1, 80),
                incomeField("created_at", IncomeForm::instant, true),
                incomeField("updated_at", IncomeForm::instant),
                incomeField("archived_at", IncomeForm::optionalInstant),
            }),
        incomeTable("income_transactions", "id",
                    {
                        incomeField("id", IncomeForm::id, true),
                        incomeField("portfolio_id", IncomeForm::id, true),
                        incomeField("property_id", IncomeForm::id),
                        incomeField("stay_id", IncomeForm::optionalId, true),
                        incomeField("transaction_date", IncomeForm::date),
                        incomeField("service_start_date", IncomeForm::optionalDate, true),
                        incomeField("service_end_date", IncomeForm::optionalDate, true),
                        incomeField("amount_minor", IncomeForm::integer),
                        incomeField("currency_code", IncomeForm::currency, true),
                        incomeChoice("component_kind", IncomeForm::word,
                                     "accommodation cleaningFee tax platformFee other", true),
                        incomeChoice("source_kind", IncomeForm::word, incomeSourceKinds, true),
                        incomeBounded("source_key", IncomeForm::optionalText, 1, 240, true),
                        incomeField("source_fingerprint", IncomeForm::optionalDigest, true),
                        incomeBounded("import_link_key", IncomeForm::optionalText, 1, 240, true),
                        incomeChoice("review_state", IncomeForm::word, incomeReviewStates),
                        incomeField("created_at", IncomeForm::instant, true),
                        incomeField("updated_at", IncomeForm::instant),
                        incomeField("archived_at", IncomeForm::optionalInstant),
                    }),
        incomeTable("stay_nightly_values", "id",
                    QList<IncomeField>{
                        incomeField("id", IncomeForm::id, true),
                        incomeField("stay_id", IncomeForm::id, true),
                    } + incomeNightlyTail(true)),
        incomeTable("income_adjustment_nightly_values", "id",
                    QList<IncomeField>{
                        incomeField("id", IncomeForm::id, true),
                        incomeField("adjustment_transaction_id", IncomeForm::id, true),
                        incomeField("original_stay_id", IncomeForm::id, true),
                    } + incomeNightlyTail(false)),
        incomeTable("stay_record_extensions", "stay_id",
                    QList<IncomeField>{
                        incomeField("stay_id", IncomeForm::id, true),
                        incomeField("portfolio_id", IncomeForm::id, true),
                        incomeBounded("notes", IncomeForm::optionalText, 0, 2000),
                        incomeBounded("reference_label", IncomeForm::optionalText, 1, 160),
                        incomeBounded("authority_revision", IncomeForm::counter, 1, 0),
                        incomeField("updated_at", IncomeForm::instant),
                        incomeChoice("lifecycle_state", IncomeForm::word,
                                     "booked completed cancelled no_show review_required"),
                    } + incomeManualMetadata() +
                        QList<IncomeField>{
                            incomeField("booking_metadata_json", IncomeForm::bookingText),
                        }),
        incomeTable(
            "income_record_extensions", "income_transaction_id",
            QList<IncomeField>{
                incomeField("income_transaction_id", IncomeForm::id, true),
                incomeField("portfolio_id", IncomeForm::id, true),
                incomeChoice("entry_kind", IncomeForm::word, "standard adjustment refund", true),
                incomeField("adjusts_transaction_id", IncomeForm::optionalId, true),
                incomeBounded("notes", IncomeForm::optionalText, 0, 2000),
                incomeBounded("reference_label", IncomeForm::optionalText, 1, 160),
                incomeBounded("authority_revision", IncomeForm::counter, 1, 0),
                incomeField("updated_at", IncomeForm::instant),
                incomeChoice("financial_treatment_id", IncomeForm::word,
                             "platform_fee internal_transfer noncash_excluded "
                             "pass_through_liability security_deposit_liability "
                             "owner_contribution qualifying_rental_income net_rental_payout "
                             "unknown_review_required"),
            } + incomeManualMetadata() +
                QList<IncomeField>{
                    incomeField("duplicated_from_transaction_id", IncomeForm::optionalId, true),
                    incomeField("payout_breakdown_json", IncomeForm::payoutText),
                    incomeField("booking_metadata_json", IncomeForm::bookingText),
                }),
        incomeTable(
            "income_operation_receipts", "idempotency_key_hash",
            {
                incomeField("idempotency_key_hash", IncomeForm::digest, true),
                incomeField("portfolio_id", IncomeForm::id, true),
                incomeField("manual_entry_group_id", IncomeForm::id, true),
                incomeChoice("operation_kind", IncomeForm::word, "edit archive restore", true),
                incomeField("preview_fingerprint", IncomeForm::digest, true),
                incomeBounded("result_revision", IncomeForm::counter, 1, 0, true),
                incomeField("correlation_id", IncomeForm::id, true),
                incomeField("created_at", IncomeForm::instant, true),
            }),
    };
    return tables;
}

const IncomeTable& incomeTableOf(Kind kind) {
    return incomeTables().at(static_cast<std::size_t>(kind));
}

std::unexpected<sync::ProtocolFormatError> incomeRefused() {
    return sync::protocolFailure(QString());
}

template <class T>
ProtocolCheck incomePassed(const sync::ProtocolResult<T>& result) {
    if (!result) {
        return std::unexpected(result.error());
    }
    return {};
}

bool incomeOptionalForm(IncomeForm form) {
    switch (form) {
        case IncomeForm::optionalId:
        case IncomeForm::optionalDate:
        case IncomeForm::optionalInteger:
        case IncomeForm::optionalCounter:
        case IncomeForm::optionalDigest:
        case IncomeForm::optionalText:
        case IncomeForm::optionalWord:
        case IncomeForm::optionalInstant:
        case IncomeForm::bookingText:
        case IncomeForm::payoutText:
            return true;
        default:
            return false;
    }
}

ProtocolCheck incomeReadField(const IncomeField& field, const CanonicalValue& value) {
    if (value.isNull() && incomeOptionalForm(field.form)) {
        return {};
    }
    switch (field.form) {
        case IncomeForm::id:
        case IncomeForm::optionalId:
            return incomePassed(replicaId(value));
        case IncomeForm::date:
        case IncomeForm::optionalDate:
            return incomePassed(replicaDate(value));
        case IncomeForm::integer:
        case IncomeForm::optionalInteger:
            return incomePassed(replicaInteger(value));
        case IncomeForm::counter:
        case IncomeForm::optionalCounter:
            return incomePassed(scopeCounter(value, field.minimum));
        case IncomeForm::currency:
            return incomePassed(replicaCurrency(value));
        case IncomeForm::digest:
        case IncomeForm::optionalDigest:
            return incomePassed(replicaFingerprint(value));
        case IncomeForm::text:
        case IncomeForm::optionalText:
            return incomePassed(replicaText(value, field.minimum, field.maximum));
        case IncomeForm::word:
        case IncomeForm::optionalWord:
            return incomePassed(replicaWord(value, field.words));
        case IncomeForm::instant:
        case IncomeForm::optionalInstant:
            return incomePassed(scopeInstant(value));
        case IncomeForm::bookingText:
            return checkIncomeBookingText(value);
        case IncomeForm::payoutText:
            return checkIncomePayoutText(value);
    }
    return incomeRefused();
}

const QString* incomeMapText(const CanonicalMap& map, const char* field) {
    const CanonicalValue* value = map.find(QLatin1String(field));
    return value != nullptr ? value->toString() : nullptr;
}

bool incomeIsNull(const CanonicalMap& map, const char* field) {
    return incomeMapText(map, field) == nullptr;
}

// The derivation rule of nightly values: no amount exactly when unavailable; a derived night
// names its calculation, remainder policy and rank, no other night names any of them.
ProtocolCheck incomeNightlyRule(const CanonicalMap& map) {
    const QString state = *incomeMapText(map, "provenance_state");
    const bool unavailable = state == u"incompleteUnavailable";
    if (incomeIsNull(map, "amount_minor") != unavailable) {
        return incomeRefused();
    }
    const bool derived = state == u"deterministicallyDerived";
    for (const char* field : {"calculation_version", "remainder_policy", "remainder_rank"}) {
        if (incomeIsNull(map, field) == derived) {
            return incomeRefused();
        }
    }
    return {};
}

ProtocolCheck incomeCrossRules(Kind kind, const CanonicalMap& map) {
    switch (kind) {
        case Kind::stay: {
            // Canonical dates compare as texts.
            const bool ordered =
                *incomeMapText(map, "check_out_date") > *incomeMapText(map, "check_in_date");
            return sync::requireProtocol(
                ordered && !incomeMapText(map, "accommodation_amount_minor")->startsWith(u'-'),
                QString());
        }
        case Kind::incomeTransaction: {
            const QString* start = incomeMapText(map, "service_start_date");
            return sync::requireProtocol(
                start == nullptr || *incomeMapText(map, "service_end_date") > *start, QString());
        }
        case Kind::stayNightly:
        case Kind::adjustmentNightly:
            return incomeNightlyRule(map);
        case Kind::incomeExtension: {
            const bool standard = *incomeMapText(map, "entry_kind") == u"standard";
            return sync::requireProtocol(
                standard == incomeIsNull(map, "adjusts_transaction_id") &&
                    (standard || incomeIsNull(map, "duplicated_from_transaction_id")),
                QString());
        }
        default:
            return {};
    }
}

std::unexpected<SyncFailure> incomeFailure(const QString& code) {
    return std::unexpected(SyncFailure{code});
}

}  // namespace

SharedIncomeValueV1::SharedIncomeValueV1(Kind kind, ReplicaRecordValue record)
    : kind_(kind), record_(std::move(record)), entityKey_(record_.entityKey()) {}

const ReplicaRecordFamily& SharedIncomeValueV1::family() {
    static const ReplicaRecordFamily income{
        .unit = QStringLiteral("record"),
        .keyPurpose = QStringLiteral("income_key"),
        .valuePurpose = QStringLiteral("income_value"),
        .valueField = QStringLiteral("value"),
        .identityPurpose = QStringLiteral("income_identity"),
        .invalidValue = QStringLiteral("invalid_income_value"),
        .invalidChange = QStringLiteral("invalid_income_change"),
    };
    return income;
}

QString SharedIncomeValueV1::entityOf(Kind kind) {
    return incomeTableOf(kind).entity;
}

std::optional<SharedIncomeValueV1::Kind> SharedIncomeValueV1::kindOf(QStringView entity) {
    const auto& tables = incomeTables();
    for (std::size_t index = 0; index < tables.size(); ++index) {
        if (tables.at(index).entity == entity) {
            return static_cast<Kind>(index);
        }
    }
    return std::nullopt;
}

const QStringList& SharedIncomeValueV1::fieldsOf(Kind kind) {
    return incomeTableOf(kind).names;
}

sync::ProtocolResult<SharedIncomeValueV1> SharedIncomeValueV1::decodeKind(Kind kind,
                                                                          const CanonicalMap& map) {
    const IncomeTable& table = incomeTableOf(kind);
    CORVEL_PROTOCOL_TRY(valueKeys(map, table.spacedNames));
    if (kind == Kind::incomeTransaction &&
        incomeIsNull(map, "service_start_date") != incomeIsNull(map, "service_end_date")) {
        return incomeRefused();
    }
    CanonicalMap content{{"codec_version", "1"}};
    for (const IncomeField& field : table.fields) {
        CanonicalValue value = map.value(field.name);
        CORVEL_PROTOCOL_TRY(incomeReadField(field, value));
        content.insert(field.name, std::move(value));
    }
    CORVEL_PROTOCOL_TRY(incomeCrossRules(kind, content));
    CanonicalMap key;
    key.insert(table.keyField, content.value(table.keyField));
    return SharedIncomeValueV1(kind, ReplicaRecordValue(table.entity, std::move(key),
                                                        std::move(content), table.identities));
}

std::expected<SharedIncomeValueV1, SyncFailure> SharedIncomeValueV1::decode(
    const QString& entity, const CanonicalMap& map) {
    const std::optional<Kind> kind = kindOf(entity);
    auto value = kind ? decodeKind(*kind, map) : incomeRefused();
    if (!value) {
        return incomeFailure(family().invalidValue);
    }
    return std::move(*value);
}

std::expected<SharedIncomeValueV1, SyncFailure> SharedIncomeValueV1::decodeChange(
    const CanonicalValue& change) {
    return decodeReplicaChange<SharedIncomeValueV1>(
        change, family(),
        [](const QString& entity, const CanonicalMap& map) { return decode(entity, map); });
}

CanonicalMap SharedIncomeValueV1::change() const {
    return record_.change(family().unit);
}

QString SharedIncomeValueV1::digest() const {
    return record_.digest(family());
}

QString SharedIncomeValueV1::identityDigest() const {
    return record_.identityDigest(family());
}

std::optional<QString> SharedIncomeValueV1::text(QStringView field) const {
    const CanonicalValue* value = record_.content().find(field.toString());
    const QString* text = value != nullptr ? value->toString() : nullptr;
    return text != nullptr ? std::optional(*text) : std::nullopt;
}

std::expected<SharedIncomeValueV1, SyncFailure> decodeIncomeNativeRowV1(const QString& table,
                                                                        const SqlRow& row) {
    const auto kind = SharedIncomeValueV1::kindOf(table);
    if (!kind) {
        return incomeFailure(QStringLiteral("unsupported_native_capture_table"));
    }
    CanonicalMap map{{"codec_version", "1"}};
    for (const IncomeField& field : incomeTableOf(*kind).fields) {
        const qsizetype column = row.columns.indexOf(field.name);
        if (column < 0) {
            continue;  // the decoder refuses the missing key
        }
        const QVariant& stored = row.values.at(column);
        const bool integerColumn =
            field.form == IncomeForm::integer || field.form == IncomeForm::optionalInteger ||
            field.form == IncomeForm::counter || field.form == IncomeForm::optionalCounter;
        CanonicalValue value;
        if (stored.isNull()) {
            value = CanonicalValue();
        } else if (stored.typeId() == QMetaType::QString) {
            value = stored.toString();
        } else if (stored.typeId() == QMetaType::LongLong) {
            const qint64 number = stored.toLongLong();
            value = integerColumn ? CanonicalValue(QString::number(number))
                                  : CanonicalValue(std::int64_t{number});
        } else {
            // A real or a blob is no canonical text of any column: refused below.
            value = CanonicalValue(true);
        }
        map.insert(field.name, std::move(value));
    }
    auto value = SharedIncomeValueV1::decodeKind(*kind, map);
    if (!value) {
        return incomeFailure(value.error().code);
    }
    return std::move(*value);
}

}  // namespace corvel::data
