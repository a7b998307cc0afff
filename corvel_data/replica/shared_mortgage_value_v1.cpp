#include "corvel_data/replica/shared_mortgage_value_v1.h"

#include "corvel_data/replica/replica_fields.h"
#include "corvel_data/replica/replica_record_value.h"
#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"

#include <QRegularExpression>

#include <climits>
#include <utility>

namespace corvel::data {

namespace {

using domain::DomainId;
using domain::Instant;
using domain::LocalDate;
using sync::CanonicalList;
using sync::CanonicalMap;
using sync::CanonicalValue;
using sync::ProtocolCheck;
using sync::ProtocolResult;
using sync::SyncFailure;

constexpr qsizetype mortgageValueLabelUnits = 160;
constexpr qsizetype mortgageValueNotesUnits = 2000;
constexpr qsizetype mortgageValueCategoryKeyUnits = 500;

std::unexpected<sync::ProtocolFormatError> mortgageValueRefused(const char* code = "") {
    return sync::protocolFailure(QString::fromLatin1(code));
}

// "codec_version" and exactly the fields of the entity, then the version "1".
ProtocolCheck mortgageValueKeys(const CanonicalMap& map, QStringView fields) {
    CORVEL_PROTOCOL_TRY(sync::exactKeys(map, QStringLiteral("codec_version ") + fields.toString()));
    const CanonicalValue version = map.value(QStringLiteral("codec_version"));
    const QString* text = version.toString();
    return sync::requireProtocol(text != nullptr && *text == u"1", "mortgage_codec_version");
}

CanonicalValue mortgageValueField(const CanonicalMap& map, const char* key) {
    return map.value(QString::fromLatin1(key));
}

ProtocolResult<DomainId> mortgageValueId(const CanonicalMap& map, const char* key) {
    return replicaId(mortgageValueField(map, key));
}

ProtocolResult<std::optional<DomainId>> mortgageValueOptionalId(const CanonicalMap& map,
                                                                const char* key) {
    return replicaOptionalId(mortgageValueField(map, key));
}

ProtocolResult<std::optional<LocalDate>> mortgageValueOptionalDate(const CanonicalMap& map,
                                                                   const char* key) {
    const CanonicalValue value = mortgageValueField(map, key);
    if (value.isNull()) {
        return std::optional<LocalDate>();
    }
    auto date = replicaDate(value);
    if (!date) {
        return std::unexpected(date.error());
    }
    return std::optional<LocalDate>(std::move(*date));
}

ProtocolResult<Instant> mortgageValueInstant(const CanonicalMap& map, const char* key) {
    return scopeInstant(mortgageValueField(map, key));
}

ProtocolResult<std::optional<Instant>> mortgageValueOptionalInstant(const CanonicalMap& map,
                                                                    const char* key) {
    const CanonicalValue value = mortgageValueField(map, key);
    if (value.isNull()) {
        return std::optional<Instant>();
    }
    auto instant = scopeInstant(value);
    if (!instant) {
        return std::unexpected(instant.error());
    }
    return std::optional<Instant>(*instant);
}

ProtocolResult<std::int64_t> mortgageValueCounter(const CanonicalMap& map, const char* key,
                                                  std::int64_t minimum) {
    return scopeCounter(mortgageValueField(map, key), minimum);
}

// A counter that also fits the int of the domain records.
ProtocolResult<int> mortgageValueSmallCounter(const CanonicalMap& map, const char* key) {
    auto counter = mortgageValueCounter(map, key, 1);
    if (!counter) {
        return std::unexpected(counter.error());
    }
    if (*counter > INT_MAX) {
        return mortgageValueRefused();
    }
    return static_cast<int>(*counter);
}

ProtocolResult<std::optional<std::int64_t>> mortgageValueOptionalCounter(const CanonicalMap& map,
                                                                         const char* key,
                                                                         std::int64_t minimum) {
    const CanonicalValue value = mortgageValueField(map, key);
    if (value.isNull()) {
        return std::optional<std::int64_t>();
    }
    auto counter = scopeCounter(value, minimum);
    if (!counter) {
        return std::unexpected(counter.error());
    }
    return std::optional<std::int64_t>(*counter);
}

ProtocolResult<QString> mortgageValueString(const CanonicalMap& map, const char* key) {
    const CanonicalValue value = mortgageValueField(map, key);
    const QString* text = value.toString();
    if (text == nullptr) {
        return mortgageValueRefused();
    }
    return *text;
}

// A non-blank text of at most `maximum` UTF-16 code units, kept as given.
ProtocolResult<QString> mortgageValueText(const CanonicalMap& map, const char* key,
                                          qsizetype maximum) {
    auto text = mortgageValueString(map, key);
    if (!text) {
        return text;
    }
    if (text->size() > maximum || text->trimmed().isEmpty()) {
        return mortgageValueRefused();
    }
    return text;
}

ProtocolResult<bool> mortgageValueBool(const CanonicalMap& map, const char* key) {
    const auto flag = mortgageValueField(map, key).toBool();
    if (!flag) {
        return mortgageValueRefused();
    }
    return *flag;
}

template <class E>
ProtocolResult<E> mortgageValueEnum(const CanonicalMap& map, const char* key) {
    auto text = mortgageValueString(map, key);
    if (!text) {
        return std::unexpected(text.error());
    }
    const std::optional<E> value = base::parseEnumText<E>(*text);
    if (!value) {
        return mortgageValueRefused();
    }
    return *value;
}

ProtocolResult<QString> mortgageValuePattern(const CanonicalMap& map, const char* key,
                                             const QRegularExpression& pattern) {
    auto text = mortgageValueString(map, key);
    if (text && !pattern.match(*text).hasMatch()) {
        return mortgageValueRefused();
    }
    return text;
}

const QRegularExpression& mortgageValueCurrencyPattern() {
    static const QRegularExpression pattern(QStringLiteral("^[A-Z]{3}$"));
    return pattern;
}

const QRegularExpression& mortgageValueHexPattern() {
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{64}$"));
    return pattern;
}

template <class T>
CanonicalValue mortgageValueTextOrNull(const std::optional<T>& value) {
    return value ? CanonicalValue(value->text()) : CanonicalValue();
}

CanonicalValue mortgageValueInstantOrNull(const std::optional<Instant>& value) {
    return value ? CanonicalValue(value->toCanonicalText()) : CanonicalValue();
}

CanonicalValue mortgageValueDecimalOrNull(const std::optional<std::int64_t>& value) {
    return value ? CanonicalValue(QString::number(*value)) : CanonicalValue();
}

QString mortgageValueDigest(QStringView purpose, const CanonicalValue& value) {
    auto digest = sync::contentDigest(purpose, value);
    if (!digest) {
        throw SyncFailure{QStringLiteral("invalid_mortgage_value")};
    }
    return std::move(*digest);
}

#define MORTGAGE_VALUE_READ(name, expression)                \
    auto name##_mortgageRead = (expression);                 \
    if (!name##_mortgageRead) {                              \
        return std::unexpected(name##_mortgageRead.error()); \
    }                                                        \
    auto name = std::move(*name##_mortgageRead)

}  // namespace

SharedMortgageObligationV1::SharedMortgageObligationV1(domain::MortgageObligationRecord record)
    : record_(std::move(record)) {
    content_ = CanonicalMap{
        {"codec_version", "1"},
        {"id", record_.id.text()},
        {"portfolio_id", record_.portfolioId.text()},
        {"property_id", mortgageValueTextOrNull(record_.propertyId)},
        {"building_group_id", mortgageValueTextOrNull(record_.buildingGroupId)},
        {"currency_code", record_.currencyCode},
        {"kind", base::enumText(record_.kind)},
        {"display_name", record_.displayName},
        {"version", QString::number(record_.version)},
        {"coverage_start", mortgageValueTextOrNull(record_.coverageStart)},
        {"coverage_end", mortgageValueTextOrNull(record_.coverageEnd)},
        {"coverage_reviewed", record_.coverageReviewed},
        {"created_at", record_.createdAt.toCanonicalText()},
        {"updated_at", record_.updatedAt.toCanonicalText()},
        {"archived_at", mortgageValueInstantOrNull(record_.archivedAt)},
    };
}

ProtocolResult<SharedMortgageObligationV1> SharedMortgageObligationV1::decode(
    const CanonicalMap& map) {
    CORVEL_PROTOCOL_TRY(mortgageValueKeys(
        map,
        u"id portfolio_id property_id building_group_id currency_code kind display_name "
        u"version coverage_start coverage_end coverage_reviewed created_at updated_at "
        u"archived_at"));
    MORTGAGE_VALUE_READ(id, mortgageValueId(map, "id"));
    MORTGAGE_VALUE_READ(portfolioId, mortgageValueId(map, "portfolio_id"));
    MORTGAGE_VALUE_READ(propertyId, mortgageValueOptionalId(map, "property_id"));
    MORTGAGE_VALUE_READ(groupId, mortgageValueOptionalId(map, "building_group_id"));
    MORTGAGE_VALUE_READ(currency,
                        mortgageValuePattern(map, "currency_code", mortgageValueCurrencyPattern()));
    MORTGAGE_VALUE_READ(kind, mortgageValueEnum<domain::MortgageObligationKind>(map, "kind"));
    MORTGAGE_VALUE_READ(name, mortgageValueText(map, "display_name", mortgageValueLabelUnits));
    MORTGAGE_VALUE_READ(version, mortgageValueSmallCounter(map, "version"));
    MORTGAGE_VALUE_READ(start, mortgageValueOptionalDate(map, "coverage_start"));
    MORTGAGE_VALUE_READ(end, mortgageValueOptionalDate(map, "coverage_end"));
    MORTGAGE_VALUE_READ(reviewed, mortgageValueBool(map, "coverage_reviewed"));
    MORTGAGE_VALUE_READ(createdAt, mortgageValueInstant(map, "created_at"));
    MORTGAGE_VALUE_READ(updatedAt, mortgageValueInstant(map, "updated_at"));
    MORTGAGE_VALUE_READ(archivedAt, mortgageValueOptionalInstant(map, "archived_at"));
    domain::MortgageObligationRecord record{
        .id = std::move(id),
        .portfolioId = std::move(portfolioId),
        .propertyId = std::move(propertyId),
        .buildingGroupId = std::move(groupId),
        .currencyCode = std::move(currency),
        .kind = kind,
        .displayName = std::move(name),
        .version = version,
        .createdAt = createdAt,
        .updatedAt = updatedAt,
        .archivedAt = archivedAt,
        .coverageStart = std::move(start),
        .coverageEnd = std::move(end),
        .coverageReviewed = reviewed,
    };
    CORVEL_PROTOCOL_TRY(MortgagePayloadsV1::obligationShape(record));
    return SharedMortgageObligationV1(std::move(record));
}

CanonicalMap SharedMortgageObligationV1::key() const {
    return CanonicalMap{{"id", record_.id.text()}};
}

SharedMortgageRootV1::SharedMortgageRootV1(domain::MortgageRecord record, QString categoriesJson)
    : record_(std::move(record)), categoriesJson_(std::move(categoriesJson)) {
    const auto& f = record_.input.fields();
    content_ = CanonicalMap{
        {"codec_version", "1"},
        {"id", record_.id.text()},
        {"portfolio_id", record_.portfolioId.text()},
        {"revision", QString::number(record_.revision)},
        {"state", base::enumText(record_.state)},
        {"created_at", record_.createdAt.toCanonicalText()},
        {"updated_at", record_.updatedAt.toCanonicalText()},
        {"property_id", mortgageValueTextOrNull(f.propertyId)},
        {"building_group_id", mortgageValueTextOrNull(f.buildingGroupId)},
        {"kind", base::enumText(f.kind)},
        {"currency_code", f.currencyCode},
        {"statement_date", f.statementDate.text()},
        {"payment_date", mortgageValueTextOrNull(f.paymentDate)},
        {"obligation_id", mortgageValueTextOrNull(f.obligationId)},
        {"provider_id", mortgageValueTextOrNull(f.providerId)},
        {"provider_label", f.providerLabel},
        {"principal_minor", mortgageValueDecimalOrNull(f.principalMinor)},
        {"interest_minor", mortgageValueDecimalOrNull(f.interestMinor)},
        {"escrow_minor", mortgageValueDecimalOrNull(f.escrowMinor)},
        {"amount_evidence", base::enumText(f.amountEvidence)},
        {"reporting_year", mortgageValueDecimalOrNull(f.reportingYear)},
        {"coverage_start", mortgageValueTextOrNull(f.coverageStart)},
        {"coverage_end", mortgageValueTextOrNull(f.coverageEnd)},
        {"source_attachment_id", mortgageValueTextOrNull(f.sourceAttachmentId)},
        {"source_revision_id", mortgageValueTextOrNull(f.sourceRevisionId)},
        {"source_fingerprint",
         f.sourceFingerprint ? CanonicalValue(*f.sourceFingerprint) : CanonicalValue()},
        {"notes", f.notes},
        {"categories_json", categoriesJson_},
    };
}

ProtocolResult<SharedMortgageRootV1> SharedMortgageRootV1::decode(const CanonicalMap& map) {
    CORVEL_PROTOCOL_TRY(mortgageValueKeys(
        map,
        u"id portfolio_id revision state created_at updated_at property_id "
        u"building_group_id kind currency_code statement_date payment_date obligation_id "
        u"provider_id provider_label principal_minor interest_minor escrow_minor "
        u"amount_evidence reporting_year coverage_start coverage_end source_attachment_id "
        u"source_revision_id source_fingerprint notes categories_json"));
    MORTGAGE_VALUE_READ(id, mortgageValueId(map, "id"));
    MORTGAGE_VALUE_READ(portfolioId, mortgageValueId(map, "portfolio_id"));
    MORTGAGE_VALUE_READ(revision, mortgageValueSmallCounter(map, "revision"));
    MORTGAGE_VALUE_READ(state, mortgageValueEnum<domain::MortgageRecordState>(map, "state"));
    MORTGAGE_VALUE_READ(createdAt, mortgageValueInstant(map, "created_at"));
    MORTGAGE_VALUE_READ(updatedAt, mortgageValueInstant(map, "updated_at"));
    domain::MortgageRecordInputFields f;
    MORTGAGE_VALUE_READ(propertyId, mortgageValueOptionalId(map, "property_id"));
    MORTGAGE_VALUE_READ(groupId, mortgageValueOptionalId(map, "building_group_id"));
    MORTGAGE_VALUE_READ(kind, mortgageValueEnum<domain::MortgageRecordKind>(map, "kind"));
    MORTGAGE_VALUE_READ(currency,
                        mortgageValuePattern(map, "currency_code", mortgageValueCurrencyPattern()));
    MORTGAGE_VALUE_READ(statementDate, replicaDate(mortgageValueField(map, "statement_date")));
    MORTGAGE_VALUE_READ(paymentDate, mortgageValueOptionalDate(map, "payment_date"));
    MORTGAGE_VALUE_READ(obligationId, mortgageValueOptionalId(map, "obligation_id"));
    MORTGAGE_VALUE_READ(providerId, mortgageValueOptionalId(map, "provider_id"));
    MORTGAGE_VALUE_READ(label, mortgageValueText(map, "provider_label", mortgageValueLabelUnits));
    MORTGAGE_VALUE_READ(principal, mortgageValueOptionalCounter(map, "principal_minor", 0));
    MORTGAGE_VALUE_READ(interest, mortgageValueOptionalCounter(map, "interest_minor", 0));
    MORTGAGE_VALUE_READ(escrow, mortgageValueOptionalCounter(map, "escrow_minor", 0));
    MORTGAGE_VALUE_READ(evidence,
                        mortgageValueEnum<domain::MortgageAmountEvidence>(map, "amount_evidence"));
    MORTGAGE_VALUE_READ(year, mortgageValueOptionalCounter(map, "reporting_year", 1));
    MORTGAGE_VALUE_READ(start, mortgageValueOptionalDate(map, "coverage_start"));
    MORTGAGE_VALUE_READ(end, mortgageValueOptionalDate(map, "coverage_end"));
    MORTGAGE_VALUE_READ(attachment, mortgageValueOptionalId(map, "source_attachment_id"));
    MORTGAGE_VALUE_READ(sourceRevision, mortgageValueOptionalId(map, "source_revision_id"));
    std::optional<QString> fingerprint;
    if (!mortgageValueField(map, "source_fingerprint").isNull()) {
        MORTGAGE_VALUE_READ(
            hex, mortgageValuePattern(map, "source_fingerprint", mortgageValueHexPattern()));
        fingerprint = std::move(hex);
    }
    MORTGAGE_VALUE_READ(notes, mortgageValueString(map, "notes"));
    if (notes.size() > mortgageValueNotesUnits) {
        return mortgageValueRefused();
    }
    MORTGAGE_VALUE_READ(categoriesJson, mortgageValueString(map, "categories_json"));
    MORTGAGE_VALUE_READ(categories, MortgagePayloadsV1::categories(categoriesJson));
    f.kind = kind;
    f.propertyId = std::move(propertyId);
    f.buildingGroupId = std::move(groupId);
    f.currencyCode = std::move(currency);
    f.statementDate = std::move(statementDate);
    f.paymentDate = std::move(paymentDate);
    f.obligationId = std::move(obligationId);
    f.providerId = std::move(providerId);
    f.providerLabel = std::move(label);
    f.principalMinor = principal;
    f.interestMinor = interest;
    f.escrowMinor = escrow;
    f.amountEvidence = evidence;
    f.reportingYear = year;
    f.coverageStart = std::move(start);
    f.coverageEnd = std::move(end);
    f.categories = std::move(categories);
    f.sourceAttachmentId = std::move(attachment);
    f.sourceRevisionId = std::move(sourceRevision);
    f.sourceFingerprint = std::move(fingerprint);
    f.notes = std::move(notes);
    domain::MortgageRecord record{
        .id = std::move(id),
        .portfolioId = std::move(portfolioId),
        .revision = revision,
        .state = state,
        .input = domain::MortgageRecordInput(std::move(f)),
        .createdAt = createdAt,
        .updatedAt = updatedAt,
        .sourceAvailable = true,
    };
    CORVEL_PROTOCOL_TRY(MortgagePayloadsV1::rootShape(record));
    return SharedMortgageRootV1(std::move(record), std::move(categoriesJson));
}

CanonicalMap SharedMortgageRootV1::key() const {
    return CanonicalMap{{"id", record_.id.text()}};
}

SharedMortgageRevisionV1::SharedMortgageRevisionV1(domain::MortgageRecord record, QString inputJson)
    : record_(std::move(record)), inputJson_(std::move(inputJson)) {
    content_ = CanonicalMap{
        {"codec_version", "1"},
        {"record_id", record_.id.text()},
        {"revision", QString::number(record_.revision)},
        {"portfolio_id", record_.portfolioId.text()},
        {"state", base::enumText(record_.state)},
        {"input_json", inputJson_},
        {"created_at", record_.createdAt.toCanonicalText()},
        {"updated_at", record_.updatedAt.toCanonicalText()},
    };
}

ProtocolResult<SharedMortgageRevisionV1> SharedMortgageRevisionV1::decode(
    const CanonicalMap& map, const MortgageInputCheck& check) {
    CORVEL_PROTOCOL_TRY(mortgageValueKeys(
        map, u"record_id revision portfolio_id state input_json created_at updated_at"));
    MORTGAGE_VALUE_READ(id, mortgageValueId(map, "record_id"));
    MORTGAGE_VALUE_READ(revision, mortgageValueSmallCounter(map, "revision"));
    MORTGAGE_VALUE_READ(portfolioId, mortgageValueId(map, "portfolio_id"));
    MORTGAGE_VALUE_READ(state, mortgageValueEnum<domain::MortgageRecordState>(map, "state"));
    MORTGAGE_VALUE_READ(inputJson, mortgageValueString(map, "input_json"));
    MORTGAGE_VALUE_READ(input, MortgagePayloadsV1::input(inputJson));
    MORTGAGE_VALUE_READ(createdAt, mortgageValueInstant(map, "created_at"));
    MORTGAGE_VALUE_READ(updatedAt, mortgageValueInstant(map, "updated_at"));
    domain::MortgageRecord record{
        .id = std::move(id),
        .portfolioId = std::move(portfolioId),
        .revision = revision,
        .state = state,
        .input = std::move(input),
        .createdAt = createdAt,
        .updatedAt = updatedAt,
        .sourceAvailable = true,
    };
    CORVEL_PROTOCOL_TRY(MortgagePayloadsV1::inputShape(record, check));
    return SharedMortgageRevisionV1(std::move(record), std::move(inputJson));
}

CanonicalMap SharedMortgageRevisionV1::key() const {
    return CanonicalMap{{"record_id", record_.id.text()},
                        {"revision", QString::number(record_.revision)}};
}

SharedMortgageConfirmationV1::SharedMortgageConfirmationV1(SharedMortgageConfirmationFields fields)
    : f_(std::move(fields)) {
    content_ = CanonicalMap{
        {"codec_version", "1"},
        {"id", f_.id.text()},
        {"portfolio_id", f_.portfolioId.text()},
        {"record_id", f_.recordId.text()},
        {"source_revision", QString::number(f_.sourceRevision)},
        {"category_key", f_.categoryKey},
        {"amount_json", f_.amountJson},
        {"confirmed_at", f_.confirmedAt.toCanonicalText()},
        {"supersedes_json", f_.supersedesJson},
    };
}

ProtocolResult<SharedMortgageConfirmationV1> SharedMortgageConfirmationV1::decode(
    const CanonicalMap& map) {
    CORVEL_PROTOCOL_TRY(mortgageValueKeys(map,
                                          u"id portfolio_id record_id source_revision "
                                          u"category_key amount_json confirmed_at "
                                          u"supersedes_json"));
    MORTGAGE_VALUE_READ(id, mortgageValueId(map, "id"));
    MORTGAGE_VALUE_READ(amountJson, mortgageValueString(map, "amount_json"));
    MORTGAGE_VALUE_READ(amountObject, MortgagePayloadsV1::object(amountJson));
    auto amount = domain::MortgageCategoryAmount::fromJson(amountObject);
    if (!amount) {
        return mortgageValueRefused();
    }
    MORTGAGE_VALUE_READ(supersedesJson, mortgageValueString(map, "supersedes_json"));
    MORTGAGE_VALUE_READ(supersedes, MortgagePayloadsV1::ids(supersedesJson));
    MORTGAGE_VALUE_READ(categoryKey,
                        mortgageValueText(map, "category_key", mortgageValueCategoryKeyUnits));
    CORVEL_PROTOCOL_TRY(
        MortgagePayloadsV1::closed(amountObject, MortgagePayloadsV1::categoryJson(*amount)));
    CORVEL_PROTOCOL_TRY(MortgagePayloadsV1::categoryShape(*amount));
    CORVEL_PROTOCOL_TRY(sync::requireProtocol(
        categoryKey == amount->key() && !supersedes.contains(id) &&
            amount->amountMinor().has_value() &&
            (amount->evidence() == domain::MortgageAmountEvidence::appliedPayment ||
             amount->evidence() == domain::MortgageAmountEvidence::reportedCost),
        "invalid_mortgage_confirmation"));
    MORTGAGE_VALUE_READ(portfolioId, mortgageValueId(map, "portfolio_id"));
    MORTGAGE_VALUE_READ(recordId, mortgageValueId(map, "record_id"));
    MORTGAGE_VALUE_READ(sourceRevision, mortgageValueCounter(map, "source_revision", 1));
    MORTGAGE_VALUE_READ(confirmedAt, mortgageValueInstant(map, "confirmed_at"));
    return SharedMortgageConfirmationV1(SharedMortgageConfirmationFields{
        .id = std::move(id),
        .portfolioId = std::move(portfolioId),
        .recordId = std::move(recordId),
        .sourceRevision = sourceRevision,
        .categoryKey = std::move(categoryKey),
        .amountJson = std::move(amountJson),
        .amount = std::move(*amount),
        .confirmedAt = confirmedAt,
        .supersedesJson = std::move(supersedesJson),
        .supersedes = std::move(supersedes),
    });
}

CanonicalMap SharedMortgageConfirmationV1::key() const {
    return CanonicalMap{{"id", f_.id.text()}};
}

namespace {

ProtocolResult<MortgageReceiptResultV1> mortgageValueObligationReceipt(
    const CanonicalMap& result, const DomainId& portfolioId) {
    CORVEL_PROTOCOL_TRY(sync::exactKeys(result, u"obligation"));
    MORTGAGE_VALUE_READ(inner, sync::object(result.value(QStringLiteral("obligation"))));
    const auto version = inner.value(QStringLiteral("version")).toInteger();
    const auto reviewed = inner.value(QStringLiteral("coverage_reviewed")).toInteger();
    if (!version || !reviewed || (*reviewed != 0 && *reviewed != 1) ||
        inner.contains(QStringLiteral("codec_version"))) {
        return mortgageValueRefused();
    }
    CanonicalMap copy = inner;
    copy.insert(QStringLiteral("codec_version"), "1");
    if (!copy.contains(QStringLiteral("building_group_id"))) {
        copy.insert(QStringLiteral("building_group_id"), CanonicalValue());
    }
    copy.insert(QStringLiteral("version"), QString::number(*version));
    copy.insert(QStringLiteral("coverage_reviewed"), *reviewed == 1);
    MORTGAGE_VALUE_READ(obligation, SharedMortgageObligationV1::decode(copy));
    if (obligation.portfolioId() != portfolioId) {
        return mortgageValueRefused();
    }
    return MortgageObligationReceiptV1{std::move(obligation)};
}

ProtocolResult<MortgageReceiptResultV1> mortgageValueRecordReceipt(const CanonicalMap& result) {
    CORVEL_PROTOCOL_TRY(sync::exactKeys(result, u"id revision"));
    const auto revision = result.value(QStringLiteral("revision")).toInteger();
    if (!revision) {
        return mortgageValueRefused();
    }
    MORTGAGE_VALUE_READ(checked, scopeCounter(CanonicalValue(QString::number(*revision)), 1));
    auto id = replicaId(result.value(QStringLiteral("id")));
    if (!id) {
        return mortgageValueRefused();
    }
    return MortgageRecordReceiptV1{std::move(*id), checked};
}

ProtocolResult<MortgageReceiptResultV1> mortgageValueConfirmationReceipt(
    const CanonicalMap& result) {
    CORVEL_PROTOCOL_TRY(sync::exactKeys(result, u"ids"));
    const QString text =
        QString::fromUtf8(base::writeCompactJson(result.value(QStringLiteral("ids"))));
    auto ids = MortgagePayloadsV1::ids(text);
    if (!ids || ids->isEmpty()) {
        return mortgageValueRefused();
    }
    return MortgageConfirmationReceiptV1{std::move(*ids)};
}

}  // namespace

SharedMortgageOperationV1::SharedMortgageOperationV1(SharedMortgageOperationFields fields)
    : f_(std::move(fields)) {
    content_ = CanonicalMap{
        {"codec_version", "1"},
        {"portfolio_id", f_.portfolioId.text()},
        {"request_id", f_.requestId.text()},
        {"operation", base::enumText(f_.operation)},
        {"fingerprint", f_.fingerprint},
        {"result_json", f_.resultJson},
        {"committed_at", f_.committedAt.toCanonicalText()},
    };
}

ProtocolResult<SharedMortgageOperationV1> SharedMortgageOperationV1::decode(
    const CanonicalMap& map) {
    CORVEL_PROTOCOL_TRY(mortgageValueKeys(
        map, u"portfolio_id request_id operation fingerprint result_json committed_at"));
    MORTGAGE_VALUE_READ(portfolioId, mortgageValueId(map, "portfolio_id"));
    MORTGAGE_VALUE_READ(operation, mortgageValueEnum<MortgageReceiptKind>(map, "operation"));
    MORTGAGE_VALUE_READ(resultJson, mortgageValueString(map, "result_json"));
    MORTGAGE_VALUE_READ(result, MortgagePayloadsV1::object(resultJson));
    ProtocolResult<MortgageReceiptResultV1> receipt = mortgageValueRefused();
    switch (operation) {
        case MortgageReceiptKind::obligation:
            receipt = mortgageValueObligationReceipt(result, portfolioId);
            break;
        case MortgageReceiptKind::save:
        case MortgageReceiptKind::state:
            receipt = mortgageValueRecordReceipt(result);
            break;
        case MortgageReceiptKind::confirm:
            receipt = mortgageValueConfirmationReceipt(result);
            break;
    }
    if (!receipt) {
        return std::unexpected(receipt.error());
    }
    MORTGAGE_VALUE_READ(requestId, mortgageValueId(map, "request_id"));
    MORTGAGE_VALUE_READ(fingerprint,
                        mortgageValuePattern(map, "fingerprint", mortgageValueHexPattern()));
    MORTGAGE_VALUE_READ(committedAt, mortgageValueInstant(map, "committed_at"));
    return SharedMortgageOperationV1(SharedMortgageOperationFields{
        .portfolioId = std::move(portfolioId),
        .requestId = std::move(requestId),
        .operation = operation,
        .fingerprint = std::move(fingerprint),
        .resultJson = std::move(resultJson),
        .receipt = std::move(*receipt),
        .committedAt = committedAt,
    });
}

CanonicalMap SharedMortgageOperationV1::key() const {
    return CanonicalMap{{"portfolio_id", f_.portfolioId.text()},
                        {"request_id", f_.requestId.text()}};
}

SharedMortgagePreferenceV1::SharedMortgagePreferenceV1(SharedMortgagePreferenceFields fields)
    : f_(std::move(fields)) {
    content_ = CanonicalMap{
        {"codec_version", "1"},
        {"property_id", f_.propertyId.text()},
        {"portfolio_id", f_.portfolioId.text()},
        {"include_principal_in_estimates", f_.includePrincipalInEstimates},
        {"source_record_id", f_.sourceRecordId.text()},
        {"source_revision", QString::number(f_.sourceRevision)},
        {"updated_at", f_.updatedAt.toCanonicalText()},
    };
}

ProtocolResult<SharedMortgagePreferenceV1> SharedMortgagePreferenceV1::decode(
    const CanonicalMap& map) {
    CORVEL_PROTOCOL_TRY(mortgageValueKeys(map,
                                          u"property_id portfolio_id "
                                          u"include_principal_in_estimates "
                                          u"source_record_id source_revision updated_at"));
    MORTGAGE_VALUE_READ(propertyId, mortgageValueId(map, "property_id"));
    MORTGAGE_VALUE_READ(portfolioId, mortgageValueId(map, "portfolio_id"));
    MORTGAGE_VALUE_READ(include, mortgageValueBool(map, "include_principal_in_estimates"));
    MORTGAGE_VALUE_READ(recordId, mortgageValueId(map, "source_record_id"));
    MORTGAGE_VALUE_READ(revision, mortgageValueCounter(map, "source_revision", 1));
    MORTGAGE_VALUE_READ(updatedAt, mortgageValueInstant(map, "updated_at"));
    return SharedMortgagePreferenceV1(SharedMortgagePreferenceFields{
        .propertyId = std::move(propertyId),
        .portfolioId = std::move(portfolioId),
        .includePrincipalInEstimates = include,
        .sourceRecordId = std::move(recordId),
        .sourceRevision = revision,
        .updatedAt = updatedAt,
    });
}

CanonicalMap SharedMortgagePreferenceV1::key() const {
    return CanonicalMap{{"property_id", f_.propertyId.text()}};
}

SharedMortgageValueV1::SharedMortgageValueV1(Kind kind) : kind_(std::move(kind)) {
    entityKey_ = entity() + u':' + mortgageValueDigest(u"mortgage_key", key());
}

std::expected<SharedMortgageValueV1, SyncFailure> SharedMortgageValueV1::decode(
    const QString& entity, const CanonicalMap& map, const MortgageInputCheck& check) {
    const std::unexpected<SyncFailure> refused(
        SyncFailure{QStringLiteral("invalid_mortgage_value")});
    const auto wrap =
        [&refused](auto decoded) -> std::expected<SharedMortgageValueV1, SyncFailure> {
        if (!decoded) {
            return refused;
        }
        try {
            return SharedMortgageValueV1(std::move(*decoded));
        } catch (const SyncFailure&) {
            return refused;
        }
    };
    if (entity == QLatin1String(SharedMortgageObligationV1::entityName)) {
        return wrap(SharedMortgageObligationV1::decode(map));
    }
    if (entity == QLatin1String(SharedMortgageRootV1::entityName)) {
        return wrap(SharedMortgageRootV1::decode(map));
    }
    if (entity == QLatin1String(SharedMortgageRevisionV1::entityName)) {
        return wrap(SharedMortgageRevisionV1::decode(map, check));
    }
    if (entity == QLatin1String(SharedMortgageConfirmationV1::entityName)) {
        return wrap(SharedMortgageConfirmationV1::decode(map));
    }
    if (entity == QLatin1String(SharedMortgageOperationV1::entityName)) {
        return wrap(SharedMortgageOperationV1::decode(map));
    }
    if (entity == QLatin1String(SharedMortgagePreferenceV1::entityName)) {
        return wrap(SharedMortgagePreferenceV1::decode(map));
    }
    return refused;
}

std::expected<SharedMortgageValueV1, SyncFailure> SharedMortgageValueV1::decodeChange(
    const CanonicalValue& change, const MortgageInputCheck& check) {
    const ReplicaRecordFamily family{
        .unit = QStringLiteral("record"),
        .keyPurpose = QStringLiteral("mortgage_key"),
        .valuePurpose = QStringLiteral("mortgage_record"),
        .valueField = QStringLiteral("content"),
        .identityPurpose = QString(),
        .invalidValue = QStringLiteral("invalid_mortgage_value"),
        .invalidChange = QStringLiteral("invalid_mortgage_change"),
    };
    return decodeReplicaChange<SharedMortgageValueV1>(
        change, family, [&check](const QString& entity, const CanonicalMap& map) {
            return decode(entity, map, check);
        });
}

QString SharedMortgageValueV1::entity() const {
    return std::visit(
        [](const auto& value) {
            return QString::fromLatin1(std::decay_t<decltype(value)>::entityName);
        },
        kind_);
}

CanonicalMap SharedMortgageValueV1::key() const {
    return std::visit([](const auto& value) { return value.key(); }, kind_);
}

const CanonicalMap& SharedMortgageValueV1::content() const {
    return std::visit([](const auto& value) -> const CanonicalMap& { return value.content(); },
                      kind_);
}

const DomainId& SharedMortgageValueV1::portfolioId() const {
    return std::visit([](const auto& value) -> const DomainId& { return value.portfolioId(); },
                      kind_);
}

CanonicalMap SharedMortgageValueV1::change() const {
    return CanonicalMap{{"entity", entity()}, {"key", key()},       {"unit", "record"},
                        {"action", "set"},    {"value", content()}, {"blobs", CanonicalList{}}};
}

QString SharedMortgageValueV1::digest() const {
    return mortgageValueDigest(u"mortgage_record",
                               CanonicalMap{{"entity", entity()}, {"content", content()}});
}

QString mortgageRootFacts(const SharedMortgageRootV1& root) {
    CanonicalMap facts = root.content();
    facts.insert(QStringLiteral("categories_json"),
                 MortgagePayloadsV1::sortedCategoriesText(root.record().input.fields().categories));
    return mortgageValueDigest(u"mortgage_root_facts", facts);
}

SharedMortgageRootV1 mortgageRootFromRevision(const SharedMortgageRevisionV1& revision,
                                              std::optional<QString> categoriesJson) {
    QString text =
        categoriesJson
            ? std::move(*categoriesJson)
            : MortgagePayloadsV1::sortedCategoriesText(revision.record().input.fields().categories);
    return SharedMortgageRootV1(revision.record(), std::move(text));
}

std::expected<void, SyncFailure> mortgageObligationIdentity(const SharedMortgageObligationV1& a,
                                                            const SharedMortgageObligationV1& b) {
    for (const char* key : {"id", "portfolio_id", "property_id", "building_group_id",
                            "currency_code", "kind", "created_at"}) {
        if (a.content().value(QString::fromLatin1(key)) !=
            b.content().value(QString::fromLatin1(key))) {
            return std::unexpected(
                SyncFailure{QStringLiteral("mortgage_obligation_identity_changed")});
        }
    }
    return {};
}

}  // namespace corvel::data
