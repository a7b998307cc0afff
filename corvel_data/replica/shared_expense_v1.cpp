#include "corvel_data/replica/shared_expense_v1.h"

#include "corvel_data/replica/replica_fields.h"
#include "corvel_data/replica/replica_record_value.h"
#include "corvel_data/sync_store/store_failure.h"
#include "corvel_domain/expenses/expense_receipt_selection.h"
#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"

#include <QSet>

namespace corvel::data {

namespace {

using domain::DomainId;
using sync::CanonicalMap;
using sync::CanonicalValue;
using sync::ProtocolCheck;
using sync::ProtocolResult;

// Every member of an expense value map, in order.
const QStringList& sharedExpenseFields() {
    static const QStringList fields{
        QStringLiteral("codec_version"),
        QStringLiteral("id"),
        QStringLiteral("portfolio_id"),
        QStringLiteral("category_id"),
        QStringLiteral("expense_date"),
        QStringLiteral("service_start_date"),
        QStringLiteral("service_end_date"),
        QStringLiteral("original_amount_minor"),
        QStringLiteral("original_currency_code"),
        QStringLiteral("source_kind"),
        QStringLiteral("source_key"),
        QStringLiteral("source_fingerprint"),
        QStringLiteral("import_link_key"),
        QStringLiteral("vendor_label"),
        QStringLiteral("notes"),
        QStringLiteral("receipt_expectation"),
        QStringLiteral("review_state"),
        QStringLiteral("treatment_kind"),
        QStringLiteral("target_kind"),
        QStringLiteral("target_ref_id"),
        QStringLiteral("target_snapshot_json"),
        QStringLiteral("allocation_state"),
        QStringLiteral("authority_revision"),
        QStringLiteral("created_at"),
        QStringLiteral("updated_at"),
        QStringLiteral("archived_at"),
        QStringLiteral("paid_in_full_date"),
        QStringLiteral("utility_service_ids_json"),
        QStringLiteral("utility_bill_number"),
        QStringLiteral("receipt_selection_json"),
    };
    return fields;
}

constexpr qsizetype sharedExpenseIdListMaxUnits = 65'536;
constexpr qsizetype sharedExpenseReceiptMaxUnits = 100'000;
constexpr qsizetype sharedExpenseServicesMax = 32;

std::unexpected<sync::ProtocolFormatError> sharedExpenseRefused() {
    return sync::protocolFailure(QString());
}

template <class T>
ProtocolResult<T> sharedExpenseRequire(std::optional<T> value) {
    if (!value) {
        return sharedExpenseRefused();
    }
    return std::move(*value);
}

// A text whose trimmed form is not empty, of at most `bound` UTF-16 code units, kept as given.
ProtocolResult<QString> sharedExpenseText(const CanonicalValue& value, qsizetype bound) {
    const QString* text = value.toString();
    if (text == nullptr || text->size() > bound || text->trimmed().isEmpty()) {
        return sharedExpenseRefused();
    }
    return *text;
}

ProtocolResult<std::optional<QString>> sharedExpenseOptionalText(const CanonicalValue& value,
                                                                 qsizetype bound) {
    if (value.isNull()) {
        return std::optional<QString>();
    }
    auto text = sharedExpenseText(value, bound);
    if (!text) {
        return std::unexpected(std::move(text).error());
    }
    return std::optional(std::move(*text));
}

ProtocolResult<std::optional<domain::LocalDate>> sharedExpenseOptionalDate(
    const CanonicalValue& value) {
    if (value.isNull()) {
        return std::optional<domain::LocalDate>();
    }
    auto date = replicaDate(value);
    if (!date) {
        return std::unexpected(std::move(date).error());
    }
    return std::optional(std::move(*date));
}

ProtocolResult<std::optional<domain::Instant>> sharedExpenseOptionalInstant(
    const CanonicalValue& value) {
    if (value.isNull()) {
        return std::optional<domain::Instant>();
    }
    auto instant = scopeInstant(value);
    if (!instant) {
        return std::unexpected(std::move(instant).error());
    }
    return std::optional(*instant);
}

template <class Enum, class FromName>
ProtocolResult<Enum> sharedExpenseEnum(const CanonicalValue& value, FromName fromName) {
    const QString* text = value.toString();
    return sharedExpenseRequire(text != nullptr ? fromName(*text) : std::nullopt);
}

base::JsonReadOptions sharedExpenseJsonOptions(qsizetype maxUnits) {
    base::JsonReadOptions options;
    options.maxDepth = sync::kCanonicalMaxDepth;
    // UTF-8 takes at most three bytes per UTF-16 code unit; the unit bound is checked first.
    options.maxBytes = maxUnits * 3;
    return options;
}

// A JSON list of distinct record id texts, in the order of the text.
ProtocolResult<QList<DomainId>> sharedExpenseIds(const QString& text) {
    if (text.size() > sharedExpenseIdListMaxUnits) {
        return sharedExpenseRefused();
    }
    const auto read =
        base::readJson(text.toUtf8(), sharedExpenseJsonOptions(sharedExpenseIdListMaxUnits));
    const base::JsonArray* list = read ? read->toArray() : nullptr;
    if (list == nullptr) {
        return sharedExpenseRefused();
    }
    QList<DomainId> ids;
    QSet<QString> seen;
    ids.reserve(list->size());
    for (const base::JsonValue& element : *list) {
        auto id = replicaId(element);
        if (!id) {
            return std::unexpected(std::move(id).error());
        }
        if (seen.contains(id->text())) {
            return sharedExpenseRefused();
        }
        seen.insert(id->text());
        ids.append(std::move(*id));
    }
    return ids;
}

ProtocolCheck sharedExpenseKeySet(const CanonicalMap& map, const QStringList& required,
                                  const QStringList& optional) {
    for (const QString& key : required) {
        if (!map.contains(key)) {
            return sync::protocolFailure(QStringLiteral("unknown_or_missing_field"));
        }
    }
    for (const auto& member : map.members()) {
        if (!required.contains(member.first) && !optional.contains(member.first)) {
            return sync::protocolFailure(QStringLiteral("unknown_or_missing_field"));
        }
    }
    return {};
}

// The structure of a stored receipt selection, then its own reading; the selection read.
ProtocolResult<domain::ExpenseReceiptSelection> sharedExpenseReceipt(const QString& text) {
    if (text.size() > sharedExpenseReceiptMaxUnits) {
        return sharedExpenseRefused();
    }
    const auto read =
        base::readJson(text.toUtf8(), sharedExpenseJsonOptions(sharedExpenseReceiptMaxUnits));
    const CanonicalMap* object = read ? read->toObject() : nullptr;
    if (object == nullptr) {
        return sharedExpenseRefused();
    }
    const CanonicalValue version = object->value(QStringLiteral("version"));
    const std::optional<std::int64_t> v = version.toInteger();
    if (!v) {
        return sharedExpenseRefused();
    }
    QStringList optional;
    if (*v == 3 || *v == 4) {
        optional << QStringLiteral("split");
    }
    if (*v == 4) {
        optional << QStringLiteral("taxRatePpm");
    }
    CORVEL_PROTOCOL_TRY(sharedExpenseKeySet(
        *object,
        {QStringLiteral("version"), QStringLiteral("lines"), QStringLiteral("taxMode"),
         QStringLiteral("receiptTax"), QStringLiteral("selectedTax")},
        optional));
    const CanonicalValue lines = object->value(QStringLiteral("lines"));
    if (lines.toArray() == nullptr) {
        return sharedExpenseRefused();
    }
    const QString lineKeys = *v == 1 ? QStringLiteral("label amount selected taxable")
                                     : QStringLiteral("label amount discount selected taxable");
    for (const base::JsonValue& line : *lines.toArray()) {
        auto lineObject = sync::object(line);
        if (!lineObject) {
            return std::unexpected(std::move(lineObject).error());
        }
        CORVEL_PROTOCOL_TRY(sync::exactKeys(*lineObject, lineKeys));
    }
    const CanonicalValue split = object->value(QStringLiteral("split"));
    if (!split.isNull()) {
        auto splitObject = sync::object(split);
        if (!splitObject) {
            return std::unexpected(std::move(splitObject).error());
        }
        CORVEL_PROTOCOL_TRY(sharedExpenseKeySet(
            *splitObject,
            {QStringLiteral("groupId"), QStringLiteral("memberIndex"),
             QStringLiteral("memberCount"), QStringLiteral("totalMinor"),
             QStringLiteral("planFingerprint"), QStringLiteral("originalTaxMode"),
             QStringLiteral("originalReceiptTax"), QStringLiteral("originalSelectedTax")},
            *v == 4 ? QStringList{QStringLiteral("originalTaxRatePpm")} : QStringList{}));
    }
    auto selection = domain::ExpenseReceiptSelection::decode(text);
    if (!selection) {
        return sharedExpenseRefused();
    }
    return std::move(*selection);
}

// The first target rule the three members fit.
ProtocolResult<domain::ExpenseTargetSnapshot> sharedExpenseTarget(
    const CanonicalValue& kindValue, const CanonicalValue& refValue,
    const CanonicalValue& snapshotValue) {
    const QString* kind = kindValue.toString();
    if (kind == nullptr) {
        return sharedExpenseRefused();
    }
    const bool refText = refValue.isString();
    if ((*kind == u"property" || *kind == u"propertyGroup") && refText && snapshotValue.isNull()) {
        auto id = replicaId(refValue);
        if (!id) {
            return std::unexpected(std::move(id).error());
        }
        return *kind == u"property" ? domain::ExpenseTargetSnapshot::property(*id)
                                    : domain::ExpenseTargetSnapshot::propertyGroup(*id);
    }
    if (*kind == u"portfolio" && refValue.isNull() && snapshotValue.isNull()) {
        return domain::ExpenseTargetSnapshot::portfolio();
    }
    if (*kind == u"selectedProperties" && refValue.isNull() && snapshotValue.isString()) {
        auto ids = sharedExpenseIds(*snapshotValue.toString());
        if (!ids) {
            return std::unexpected(std::move(ids).error());
        }
        if (ids->isEmpty()) {
            return sharedExpenseRefused();
        }
        return domain::ExpenseTargetSnapshot::selectedProperties(*ids);
    }
    return sharedExpenseRefused();
}

}  // namespace

const QString SharedExpenseV1::entityName = QStringLiteral("expenses");

SharedExpenseV1::SharedExpenseV1(std::shared_ptr<const domain::ExpenseRecord> record,
                                 std::optional<QString> targetSnapshotJson,
                                 QString utilityServiceIdsJson, CanonicalMap content)
    : record_(std::move(record)),
      targetSnapshotJson_(std::move(targetSnapshotJson)),
      utilityServiceIdsJson_(std::move(utilityServiceIdsJson)),
      content_(std::move(content)) {}

#define CORVEL_EXPENSE_READ(name, expression)            \
    auto name = (expression);                            \
    if (!name) {                                         \
        return std::unexpected(std::move(name).error()); \
    }

ProtocolResult<SharedExpenseV1> SharedExpenseV1::decode(const CanonicalMap& map) {
    static const QString names = sharedExpenseFields().mid(1).join(u' ');
    CORVEL_PROTOCOL_TRY(valueKeys(map, names));
    const auto at = [&map](const char* key) { return map.value(QLatin1String(key)); };

    CORVEL_EXPENSE_READ(id, replicaId(at("id")));
    CORVEL_EXPENSE_READ(portfolioId, replicaId(at("portfolio_id")));
    CORVEL_EXPENSE_READ(categoryId, replicaId(at("category_id")));
    CORVEL_EXPENSE_READ(expenseDate, replicaDate(at("expense_date")));
    CORVEL_EXPENSE_READ(serviceStart, sharedExpenseOptionalDate(at("service_start_date")));
    CORVEL_EXPENSE_READ(serviceEnd, sharedExpenseOptionalDate(at("service_end_date")));
    if (serviceStart->has_value() != serviceEnd->has_value() ||
        (serviceStart->has_value() && !((*serviceEnd)->text() > (*serviceStart)->text()))) {
        return sharedExpenseRefused();
    }
    std::optional<domain::EffectiveDatePeriod> servicePeriod;
    if (serviceStart->has_value()) {
        servicePeriod.emplace(**serviceStart, *serviceEnd);
    }
    CORVEL_EXPENSE_READ(amount, scopeCounter(at("original_amount_minor"), 1));
    CORVEL_EXPENSE_READ(currency, replicaCurrency(at("original_currency_code")));
    CORVEL_EXPENSE_READ(sourceKind, sharedExpenseEnum<domain::ExpenseSourceKind>(
                                        at("source_kind"), domain::expenseSourceKindFromName));
    CORVEL_EXPENSE_READ(sourceKey, sharedExpenseOptionalText(at("source_key"), 240));
    const CanonicalValue fingerprintValue = at("source_fingerprint");
    std::optional<QString> sourceFingerprint;
    if (!fingerprintValue.isNull()) {
        CORVEL_EXPENSE_READ(fingerprint, replicaFingerprint(fingerprintValue));
        sourceFingerprint = std::move(*fingerprint);
    }
    CORVEL_EXPENSE_READ(importLinkKey, sharedExpenseOptionalText(at("import_link_key"), 240));
    CORVEL_EXPENSE_READ(vendorLabel, sharedExpenseOptionalText(at("vendor_label"), 160));
    CORVEL_EXPENSE_READ(notes, sharedExpenseOptionalText(at("notes"), 2000));
    CORVEL_EXPENSE_READ(receiptExpectation,
                        sharedExpenseEnum<domain::ReceiptExpectation>(
                            at("receipt_expectation"), domain::receiptExpectationFromName));
    CORVEL_EXPENSE_READ(reviewState, sharedExpenseEnum<domain::ExpenseReviewState>(
                                         at("review_state"), domain::expenseReviewStateFromName));
    CORVEL_EXPENSE_READ(treatmentKind,
                        sharedExpenseEnum<domain::ExpenseTreatmentKind>(
                            at("treatment_kind"), domain::expenseTreatmentKindFromName));
    const CanonicalValue snapshotValue = at("target_snapshot_json");
    CORVEL_EXPENSE_READ(target,
                        sharedExpenseTarget(at("target_kind"), at("target_ref_id"), snapshotValue));
    CORVEL_EXPENSE_READ(allocationState,
                        sharedExpenseEnum<domain::ExpenseAllocationState>(
                            at("allocation_state"), domain::expenseAllocationStateFromName));
    CORVEL_EXPENSE_READ(authorityRevision, scopeCounter(at("authority_revision"), 1));
    CORVEL_EXPENSE_READ(createdAt, scopeInstant(at("created_at")));
    CORVEL_EXPENSE_READ(updatedAt, scopeInstant(at("updated_at")));
    CORVEL_EXPENSE_READ(archivedAt, sharedExpenseOptionalInstant(at("archived_at")));
    CORVEL_EXPENSE_READ(paidInFull, sharedExpenseOptionalDate(at("paid_in_full_date")));
    const CanonicalValue servicesValue = at("utility_service_ids_json");
    if (!servicesValue.isString()) {
        return sharedExpenseRefused();
    }
    CORVEL_EXPENSE_READ(serviceIds, sharedExpenseIds(*servicesValue.toString()));
    CORVEL_EXPENSE_READ(billNumber, sharedExpenseOptionalText(at("utility_bill_number"), 160));
    const CanonicalValue receiptValue = at("receipt_selection_json");
    std::optional<domain::ExpenseReceiptSelection> receipt;
    if (!receiptValue.isNull()) {
        if (!receiptValue.isString()) {
            return sharedExpenseRefused();
        }
        CORVEL_EXPENSE_READ(selection, sharedExpenseReceipt(*receiptValue.toString()));
        receipt.emplace(std::move(*selection));
    }

    // Record rules: a single listing never needs an allocation and every other target does; a
    // bounded number of services; a non-manual expense names its source; the receipt adds up.
    const bool propertyTarget = target->kind() == domain::ExpenseTargetKind::property;
    const bool notRequired = *allocationState == domain::ExpenseAllocationState::notRequired;
    if (propertyTarget != notRequired || serviceIds->size() > sharedExpenseServicesMax ||
        (*sourceKind != domain::ExpenseSourceKind::manual && !sourceKey->has_value() &&
         !sourceFingerprint.has_value())) {
        return sharedExpenseRefused();
    }
    if (receipt) {
        std::int64_t total = 0;
        if (__builtin_add_overflow(receipt->selectedSubtotalMinor(), receipt->selectedTaxMinor(),
                                   &total) ||
            total != *amount) {
            return sharedExpenseRefused();
        }
    }

    auto record = std::make_shared<const domain::ExpenseRecord>(domain::ExpenseRecord{
        .id = *id,
        .portfolioId = *portfolioId,
        .categoryId = *categoryId,
        .utilityServiceIds = *serviceIds,
        .utilityBillNumber = *billNumber,
        .receiptSelectionJson =
            receiptValue.isNull() ? std::nullopt : std::optional(*receiptValue.toString()),
        .expenseDate = *expenseDate,
        .paidInFullDate = *paidInFull,
        .servicePeriod = servicePeriod,
        .originalAmountMinor = *amount,
        .originalCurrencyCode = *currency,
        .sourceKind = *sourceKind,
        .sourceKey = *sourceKey,
        .sourceFingerprint = sourceFingerprint,
        .importLinkKey = *importLinkKey,
        .vendorLabel = *vendorLabel,
        .currentContactName = std::nullopt,
        .notes = *notes,
        .receiptExpectation = *receiptExpectation,
        .reviewState = *reviewState,
        .treatmentKind = *treatmentKind,
        .target = *target,
        .allocationState = *allocationState,
        .authorityRevision = *authorityRevision,
        .createdAt = *createdAt,
        .updatedAt = *updatedAt,
        .archivedAt = *archivedAt,
    });
    CanonicalMap content;
    for (const QString& field : sharedExpenseFields()) {
        content.insert(field, map.value(field));
    }
    return SharedExpenseV1(
        std::move(record),
        snapshotValue.isNull() ? std::nullopt : std::optional(*snapshotValue.toString()),
        *servicesValue.toString(), std::move(content));
}

#undef CORVEL_EXPENSE_READ

CanonicalMap SharedExpenseV1::key() const {
    return CanonicalMap{{"id", record_->id.text()}};
}

QString SharedExpenseV1::authorityFingerprint() const {
    CanonicalMap authority;
    for (const char* field : {"original_amount_minor", "original_currency_code", "target_kind",
                              "target_ref_id", "target_snapshot_json"}) {
        authority.insert(QLatin1String(field), content_.value(QLatin1String(field)));
    }
    return protocolValue(sync::contentDigest(u"expense_authority", authority));
}

const QStringList& sharedExpenseColumns() {
    static const QStringList columns = sharedExpenseFields().mid(1);
    return columns;
}

}  // namespace corvel::data
