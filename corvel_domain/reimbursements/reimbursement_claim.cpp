#include "corvel_domain/reimbursements/reimbursement_claim.h"

#include "corvel_domain/expenses/record_text_rules.h"

#include <QSet>

#include <stdexcept>

namespace corvel::domain {

using base::JsonArray;
using base::JsonObject;
using base::JsonValue;

namespace {

constexpr qsizetype maximumNoteLength = 500;
constexpr qsizetype maximumPayerLabelLength = 80;

DomainError error(const char* message) {
    return DomainError::format(QString::fromLatin1(message));
}

template <typename T>
std::unexpected<DomainError> failure(const std::expected<T, DomainError>& result) {
    return std::unexpected(result.error());
}

// The claim's factory refuses any claim whose funding, payment or per-payer sums leave the
// 64-bit range, so a sum of a built claim cannot fail; one that does is a broken invariant, not
// a zero.
std::int64_t checkedSum(const QList<std::int64_t>& amounts) {
    const auto total = reimbursementSum(amounts);
    if (!total) {
        throw std::logic_error("reimbursement claim sum outside the range its factory checked");
    }
    return *total;
}

// Reads of the stored form: amounts are decimal text, a bad one fails the read.
std::expected<std::int64_t, DomainError> amountText(const JsonObject& object, const char* key) {
    const QString name = QString::fromLatin1(key);
    const auto text = jsonText(object, name);
    if (!text) {
        return failure(text);
    }
    const auto value = parseCanonicalInt64(*text);
    if (!value) {
        return std::unexpected(jsonTypeError(name));
    }
    return *value;
}

std::expected<std::optional<std::int64_t>, DomainError> optionalAmountText(const JsonObject& object,
                                                                           const char* key) {
    const auto text = jsonOptionalText(object, QString::fromLatin1(key));
    if (!text) {
        return failure(text);
    }
    if (!*text) {
        return std::optional<std::int64_t>();
    }
    const auto value = parseCanonicalInt64(**text);
    if (!value) {
        return std::unexpected(jsonTypeError(QString::fromLatin1(key)));
    }
    return value;
}

std::expected<DomainId, DomainError> idText(const JsonObject& object, const char* key) {
    const auto text = jsonText(object, QString::fromLatin1(key));
    if (!text) {
        return failure(text);
    }
    return DomainId::parse(*text);
}

std::expected<LocalDate, DomainError> dateText(const JsonObject& object, const char* key) {
    const auto text = jsonText(object, QString::fromLatin1(key));
    if (!text) {
        return failure(text);
    }
    return LocalDate::parse(*text);
}

std::expected<Instant, DomainError> instantText(const JsonObject& object, const char* key) {
    const auto text = jsonText(object, QString::fromLatin1(key));
    if (!text) {
        return failure(text);
    }
    return Instant::parse(*text);
}

// A present version key must hold the number 1.
bool versionKeyIsOne(const JsonObject& object, const char* key) {
    const JsonValue* value = object.find(QString::fromLatin1(key));
    return value == nullptr || value->toInteger() == 1;
}

std::expected<const JsonArray*, DomainError> arrayOf(const JsonObject& object, const char* key) {
    const JsonValue* value = object.find(QString::fromLatin1(key));
    if (value == nullptr || !value->isArray()) {
        return std::unexpected(jsonTypeError(QString::fromLatin1(key)));
    }
    return value->toArray();
}

#define CLAIM_TRY(var, expr)                 \
    auto var = (expr);                       \
    if (!var) {                              \
        return std::unexpected(var.error()); \
    }

std::expected<ReimbursementFunding, DomainError> fundingFromJson(const JsonValue& value) {
    if (!value.isObject()) {
        return std::unexpected(jsonTypeError(QStringLiteral("funding")));
    }
    const JsonObject& o = *value.toObject();
    CLAIM_TRY(payer, idText(o, "payer_id"));
    CLAIM_TRY(label, jsonText(o, QStringLiteral("payer_label")));
    CLAIM_TRY(funded, amountText(o, "personally_funded_minor"));
    CLAIM_TRY(requested, amountText(o, "requested_minor"));
    CLAIM_TRY(legacy, optionalAmountText(o, "legacy_request_limit_minor"));
    return ReimbursementFunding::create(*payer, *label, *funded, *requested, *legacy);
}

std::expected<ReimbursementPayment, DomainError> paymentFromJson(const JsonValue& value) {
    if (!value.isObject()) {
        return std::unexpected(jsonTypeError(QStringLiteral("payments")));
    }
    const JsonObject& o = *value.toObject();
    if (!versionKeyIsOne(o, "return_version")) {
        return std::unexpected(error("Unsupported reimbursement return"));
    }
    CLAIM_TRY(id, idText(o, "id"));
    CLAIM_TRY(operation, idText(o, "operation_id"));
    CLAIM_TRY(payer, idText(o, "payer_id"));
    CLAIM_TRY(amount, amountText(o, "amount_minor"));
    CLAIM_TRY(date, dateText(o, "date"));
    CLAIM_TRY(recorded, instantText(o, "recorded_at"));
    CLAIM_TRY(reversesText, jsonOptionalText(o, QStringLiteral("reverses_id")));
    std::optional<DomainId> reverses;
    if (*reversesText) {
        CLAIM_TRY(parsed, DomainId::parse(**reversesText));
        reverses = *parsed;
    }
    CLAIM_TRY(note, jsonOptionalText(o, QStringLiteral("note")));
    CLAIM_TRY(snapshot, optionalAmountText(o, "requested_at_payment_minor"));
    return ReimbursementPayment::create(*id, *operation, *payer, reverses, *amount, *date,
                                        *recorded, *note,
                                        o.contains(QStringLiteral("return_version")), *snapshot);
}

std::expected<ReimbursementCorrection, DomainError> correctionFromJson(const JsonValue& value) {
    if (!value.isObject()) {
        return std::unexpected(jsonTypeError(QStringLiteral("corrections")));
    }
    const JsonObject& o = *value.toObject();
    CLAIM_TRY(id, idText(o, "id"));
    CLAIM_TRY(fingerprint, jsonText(o, QStringLiteral("source_fingerprint")));
    CLAIM_TRY(eligible, amountText(o, "eligible_minor"));
    CLAIM_TRY(requested, amountText(o, "requested_minor"));
    CLAIM_TRY(date, dateText(o, "date"));
    CLAIM_TRY(recorded, instantText(o, "recorded_at"));
    CLAIM_TRY(note, jsonText(o, QStringLiteral("note")));
    return ReimbursementCorrection::create(*id, *fingerprint, *note, *eligible, *requested, *date,
                                           *recorded);
}

JsonValue optionalClaimText(const std::optional<QString>& text) {
    return text ? JsonValue(*text) : JsonValue();
}

}  // namespace

ReimbursementFunding::ReimbursementFunding(DomainId payerId, QString payerLabel,
                                           std::int64_t personallyFundedMinor,
                                           std::int64_t requestedMinor,
                                           std::optional<std::int64_t> legacyRequestLimitMinor)
    : payerId_(std::move(payerId)),
      payerLabel_(std::move(payerLabel)),
      personallyFundedMinor_(personallyFundedMinor),
      requestedMinor_(requestedMinor),
      legacyRequestLimitMinor_(legacyRequestLimitMinor) {}

std::expected<ReimbursementFunding, DomainError> ReimbursementFunding::create(
    DomainId payerId, QString payerLabel, std::int64_t personallyFundedMinor,
    std::int64_t requestedMinor, std::optional<std::int64_t> legacyRequestLimitMinor) {
    if (payerLabel.trimmed().isEmpty() || payerLabel.size() > maximumPayerLabelLength ||
        personallyFundedMinor < 0 || requestedMinor < 0 || requestedMinor > personallyFundedMinor) {
        return std::unexpected(error("Invalid reimbursement funding"));
    }
    if (legacyRequestLimitMinor && *legacyRequestLimitMinor < 0) {
        return std::unexpected(error("Invalid historic limit"));
    }
    return ReimbursementFunding(std::move(payerId), std::move(payerLabel), personallyFundedMinor,
                                requestedMinor, legacyRequestLimitMinor);
}

ReimbursementPayment::ReimbursementPayment(DomainId id, DomainId operationId, DomainId payerId,
                                           std::optional<DomainId> reversesId,
                                           std::int64_t amountMinor, LocalDate date,
                                           Instant recordedAt, std::optional<QString> note,
                                           bool isReturn,
                                           std::optional<std::int64_t> requestedAtPaymentMinor)
    : id_(std::move(id)),
      operationId_(std::move(operationId)),
      payerId_(std::move(payerId)),
      reversesId_(std::move(reversesId)),
      amountMinor_(amountMinor),
      date_(std::move(date)),
      recordedAt_(recordedAt),
      note_(std::move(note)),
      isReturn_(isReturn),
      requestedAtPaymentMinor_(requestedAtPaymentMinor) {}

std::expected<ReimbursementPayment, DomainError> ReimbursementPayment::create(
    DomainId id, DomainId operationId, DomainId payerId, std::optional<DomainId> reversesId,
    std::int64_t amountMinor, LocalDate date, Instant recordedAt, std::optional<QString> note,
    bool isReturn, std::optional<std::int64_t> requestedAtPaymentMinor) {
    if (amountMinor < 1 || (note && note->size() > maximumNoteLength)) {
        return std::unexpected(error("Invalid reimbursement payment"));
    }
    if (requestedAtPaymentMinor &&
        (*requestedAtPaymentMinor < 1 || *requestedAtPaymentMinor < amountMinor)) {
        return std::unexpected(error("Invalid payment request snapshot"));
    }
    return ReimbursementPayment(std::move(id), std::move(operationId), std::move(payerId),
                                std::move(reversesId), amountMinor, std::move(date), recordedAt,
                                std::move(note), isReturn, requestedAtPaymentMinor);
}

std::int64_t ReimbursementPayment::signedAmountMinor() const {
    const bool positive = isReturn_ == reversesId_.has_value();
    return positive ? amountMinor_ : -amountMinor_;
}

ReimbursementCorrection::ReimbursementCorrection(DomainId id, QString sourceFingerprint,
                                                 QString note, std::int64_t eligibleMinor,
                                                 std::int64_t requestedMinor, LocalDate date,
                                                 Instant recordedAt)
    : id_(std::move(id)),
      sourceFingerprint_(std::move(sourceFingerprint)),
      note_(std::move(note)),
      eligibleMinor_(eligibleMinor),
      requestedMinor_(requestedMinor),
      date_(std::move(date)),
      recordedAt_(recordedAt) {}

std::expected<ReimbursementCorrection, DomainError> ReimbursementCorrection::create(
    DomainId id, QString sourceFingerprint, QString note, std::int64_t eligibleMinor,
    std::int64_t requestedMinor, LocalDate date, Instant recordedAt) {
    if (!isLowerHex64(sourceFingerprint) || note.trimmed().isEmpty() ||
        note.size() > maximumNoteLength || eligibleMinor < 0 || requestedMinor < 0 ||
        requestedMinor > eligibleMinor) {
        return std::unexpected(error("Invalid reimbursement correction"));
    }
    return ReimbursementCorrection(std::move(id), std::move(sourceFingerprint), std::move(note),
                                   eligibleMinor, requestedMinor, std::move(date), recordedAt);
}

std::expected<ReimbursementClaim, DomainError> ReimbursementClaim::create(
    ReimbursementClaimFields f) {
    const auto invalid = [] { return std::unexpected(error("Invalid reimbursement claim")); };
    if ((f.reviewNote && f.reviewNote->size() > maximumNoteLength) || f.version < 1 ||
        !isCurrencyCodeText(f.currency) || f.sourceTitle.trimmed().isEmpty() ||
        f.propertyLabel.trimmed().isEmpty() || !isLowerHex64(f.sourceFingerprint) ||
        f.reviewedEligibleMinor < 0) {
        return invalid();
    }
    if (f.reviewedEligibleMinor == 0 && !f.sharedFundingReviewed) {
        return invalid();
    }
    if (f.funding.isEmpty()) {
        return invalid();
    }
    QList<std::int64_t> funded;
    QList<std::int64_t> requested;
    for (const ReimbursementFunding& entry : f.funding) {
        if (!f.sharedFundingReviewed && !f.amountsOnly &&
            (entry.personallyFundedMinor() == 0 || entry.requestedMinor() == 0)) {
            return invalid();
        }
        funded.append(entry.personallyFundedMinor());
        requested.append(entry.requestedMinor());
    }
    const auto requestedSum = reimbursementSum(requested);
    const auto fundedSum = reimbursementSum(funded);
    if (!requestedSum) {
        return failure(requestedSum);
    }
    if (!fundedSum) {
        return failure(fundedSum);
    }
    if (!f.sharedFundingReviewed && *requestedSum < 1) {
        return invalid();
    }
    if (f.sharedFundingReviewed && f.key.kind() != ReimbursementSourceKind::expense) {
        return invalid();
    }
    QSet<DomainId> payers;
    for (const ReimbursementFunding& entry : f.funding) {
        if (payers.contains(entry.payerId())) {
            return invalid();
        }
        payers.insert(entry.payerId());
    }
    if (f.reviewedEligibleMinor < *fundedSum) {
        return invalid();
    }

    QSet<DomainId> correctionIds;
    for (const ReimbursementCorrection& correction : f.corrections) {
        if (correctionIds.contains(correction.id())) {
            return std::unexpected(error("Invalid reimbursement corrections"));
        }
        correctionIds.insert(correction.id());
    }
    const std::int64_t correctedRequest =
        f.corrections.isEmpty() ? 0 : f.corrections.last().requestedMinor();
    if (correctedRequest > *requestedSum) {
        return std::unexpected(error("Invalid reimbursement corrections"));
    }

    const auto fundingOf = [&f](const DomainId& payer) -> const ReimbursementFunding* {
        for (const ReimbursementFunding& entry : f.funding) {
            if (entry.payerId() == payer) {
                return &entry;
            }
        }
        return nullptr;
    };
    QHash<DomainId, qsizetype> indexById;
    QSet<DomainId> reversed;
    QHash<DomainId, QList<std::int64_t>> paidByPayer;
    for (qsizetype i = 0; i < f.payments.size(); ++i) {
        const ReimbursementPayment& payment = f.payments[i];
        const ReimbursementFunding* entry = fundingOf(payment.payerId());
        if (indexById.contains(payment.id()) || entry == nullptr) {
            return std::unexpected(error("Invalid reimbursement payment identity"));
        }
        indexById.insert(payment.id(), i);
        if (payment.reversesId()) {
            const auto target = indexById.constFind(*payment.reversesId());
            // The payment's own id is already registered, so a self-reversal is caught here.
            if (target == indexById.cend() || *target == i) {
                return std::unexpected(error("Invalid reimbursement reversal"));
            }
            const ReimbursementPayment& original = f.payments[*target];
            if (original.reversesId() || reversed.contains(original.id()) ||
                original.payerId() != payment.payerId() ||
                original.isReturn() != payment.isReturn() ||
                original.amountMinor() != payment.amountMinor()) {
                return std::unexpected(error("Invalid reimbursement reversal"));
            }
            reversed.insert(original.id());
        }
        QList<std::int64_t>& paid = paidByPayer[payment.payerId()];
        paid.append(payment.signedAmountMinor());
        const auto total = reimbursementSum(paid);
        if (!total) {
            return failure(total);
        }
        const std::int64_t limit = payment.requestedAtPaymentMinor().value_or(
            entry->legacyRequestLimitMinor().value_or(entry->requestedMinor()));
        if (*total < 0 || (!payment.reversesId() && *total > limit)) {
            return std::unexpected(error("Reimbursement exceeds requested amount"));
        }
    }
    for (const ReimbursementFunding& entry : f.funding) {
        if (checkedSum(paidByPayer.value(entry.payerId())) > entry.requestedMinor()) {
            return std::unexpected(error("Reimbursement exceeds requested amount"));
        }
    }
    QList<std::int64_t> allPaid;
    for (const ReimbursementPayment& payment : f.payments) {
        allPaid.append(payment.signedAmountMinor());
    }
    const auto paidSum = reimbursementSum(allPaid);
    if (!paidSum) {
        return failure(paidSum);
    }
    // Detached copies: the caller's lists can never reach into the claim.
    f.funding.detach();
    f.payments.detach();
    f.corrections.detach();
    return ReimbursementClaim(std::move(f));
}

std::int64_t ReimbursementClaim::baseRequestedMinor() const {
    QList<std::int64_t> amounts;
    for (const ReimbursementFunding& entry : f_.funding) {
        amounts.append(entry.requestedMinor());
    }
    return checkedSum(amounts);
}

std::int64_t ReimbursementClaim::requestedMinor() const {
    return f_.corrections.isEmpty() ? baseRequestedMinor() : f_.corrections.last().requestedMinor();
}

std::int64_t ReimbursementClaim::paidMinor() const {
    QList<std::int64_t> amounts;
    for (const ReimbursementPayment& payment : f_.payments) {
        amounts.append(payment.signedAmountMinor());
    }
    return checkedSum(amounts);
}

std::int64_t ReimbursementClaim::outstandingMinor() const {
    const std::int64_t difference = requestedMinor() - paidMinor();
    return difference > 0 ? difference : 0;
}

std::int64_t ReimbursementClaim::returnDueMinor() const {
    const std::int64_t difference = paidMinor() - requestedMinor();
    return difference > 0 ? difference : 0;
}

std::int64_t ReimbursementClaim::fundedMinor() const {
    QList<std::int64_t> amounts;
    for (const ReimbursementFunding& entry : f_.funding) {
        amounts.append(entry.personallyFundedMinor());
    }
    return checkedSum(amounts);
}

QList<ReimbursementPayment> ReimbursementClaim::activePayments() const {
    QSet<DomainId> reversedIds;
    for (const ReimbursementPayment& payment : f_.payments) {
        if (payment.reversesId()) {
            reversedIds.insert(*payment.reversesId());
        }
    }
    QList<ReimbursementPayment> active;
    for (const ReimbursementPayment& payment : f_.payments) {
        if (!payment.reversesId() && !reversedIds.contains(payment.id())) {
            active.append(payment);
        }
    }
    return active;
}

std::int64_t ReimbursementClaim::paidTo(const DomainId& payerId) const {
    QList<std::int64_t> amounts;
    for (const ReimbursementPayment& payment : f_.payments) {
        if (payment.payerId() == payerId) {
            amounts.append(payment.signedAmountMinor());
        }
    }
    return checkedSum(amounts);
}

std::expected<ReimbursementClaim, DomainError> ReimbursementClaim::append(
    const QList<ReimbursementPayment>& payments) const {
    ReimbursementClaimFields next = f_;
    next.version += 1;
    next.payments.append(payments);
    return create(std::move(next));
}

std::expected<ReimbursementClaim, DomainError> ReimbursementClaim::corrected(
    const ReimbursementCorrection& correction) const {
    ReimbursementClaimFields next = f_;
    next.version += 1;
    next.corrections.append(correction);
    return create(std::move(next));
}

std::optional<std::int64_t> ReimbursementClaim::correctionLimit(const ReimbursementSource& source) {
    if (source.supportingOnly()) {
        return std::nullopt;
    }
    if (!source.active() || !source.included() ||
        (source.totalMinor() && *source.totalMinor() < 1)) {
        return 0;
    }
    if (!source.canReviewFunding() || !source.eligibleMinor()) {
        return std::nullopt;
    }
    return source.effectiveLimitMinor();
}

bool ReimbursementClaim::matches(const ReimbursementSource& source) const {
    if (source.key().value() != f_.key.value()) {
        return false;
    }
    const bool unreviewedSharing = source.sharedFundingRequired() && !f_.sharedFundingReviewed;
    if (!f_.corrections.isEmpty()) {
        const ReimbursementCorrection& last = f_.corrections.last();
        const auto limit = correctionLimit(source);
        return source.currency() == f_.currency && source.costType() == f_.costType &&
               !unreviewedSharing && !source.supportingOnly() &&
               source.matchesFingerprint(last.sourceFingerprint()) && limit.has_value() &&
               last.eligibleMinor() == *limit && last.eligibleMinor() >= last.requestedMinor();
    }
    const auto limit = source.effectiveLimitMinor();
    return source.canReviewFunding() && !unreviewedSharing &&
           source.matchesFingerprint(f_.sourceFingerprint) && source.currency() == f_.currency &&
           source.eligibleMinor() == f_.reviewedEligibleMinor && limit.has_value() &&
           *limit >= fundedMinor() && source.costType() == f_.costType;
}

ReimbursementStatus ReimbursementClaim::statusFor(
    const std::optional<ReimbursementSource>& source) const {
    if (!source || !matches(*source)) {
        return ReimbursementStatus::needsDetails;
    }
    if (returnDueMinor() > 0) {
        return ReimbursementStatus::overpaid;
    }
    if (requestedMinor() == 0) {
        return ReimbursementStatus::nothingOwed;
    }
    if (outstandingMinor() == 0) {
        return ReimbursementStatus::paid;
    }
    return paidMinor() == 0 ? ReimbursementStatus::outstanding : ReimbursementStatus::partlyPaid;
}

JsonObject ReimbursementClaim::toJson() const {
    JsonArray funding;
    for (const ReimbursementFunding& entry : f_.funding) {
        JsonObject object{
            {QStringLiteral("payer_id"), entry.payerId().text()},
            {QStringLiteral("payer_label"), entry.payerLabel()},
            {QStringLiteral("personally_funded_minor"), int64Text(entry.personallyFundedMinor())},
            {QStringLiteral("requested_minor"), int64Text(entry.requestedMinor())}};
        if (entry.legacyRequestLimitMinor()) {
            object.insert(QStringLiteral("legacy_request_limit_minor"),
                          int64Text(*entry.legacyRequestLimitMinor()));
        }
        funding.append(object);
    }
    JsonArray payments;
    for (const ReimbursementPayment& payment : f_.payments) {
        JsonObject object{
            {QStringLiteral("id"), payment.id().text()},
            {QStringLiteral("operation_id"), payment.operationId().text()},
            {QStringLiteral("payer_id"), payment.payerId().text()},
            {QStringLiteral("amount_minor"), int64Text(payment.amountMinor())},
            {QStringLiteral("date"), payment.date().text()},
            {QStringLiteral("recorded_at"), payment.recordedAt().toCanonicalText()},
            {QStringLiteral("reverses_id"),
             payment.reversesId() ? JsonValue(payment.reversesId()->text()) : JsonValue()},
            {QStringLiteral("note"), optionalClaimText(payment.note())}};
        if (payment.isReturn()) {
            object.insert(QStringLiteral("return_version"), 1);
        }
        if (payment.requestedAtPaymentMinor()) {
            object.insert(QStringLiteral("requested_at_payment_minor"),
                          int64Text(*payment.requestedAtPaymentMinor()));
        }
        payments.append(object);
    }
    JsonObject object{
        {QStringLiteral("schema_version"), 1},
        {QStringLiteral("id"), f_.id.text()},
        {QStringLiteral("key"), f_.key.toJson()},
        {QStringLiteral("version"), f_.version},
        {QStringLiteral("source_fingerprint"), f_.sourceFingerprint},
        {QStringLiteral("currency"), f_.currency},
        {QStringLiteral("reviewed_eligible_minor"), int64Text(f_.reviewedEligibleMinor)},
        {QStringLiteral("reviewed_at"), f_.reviewedAt.toCanonicalText()},
        {QStringLiteral("source_date"), f_.sourceDate.text()},
        {QStringLiteral("source_title"), f_.sourceTitle},
        {QStringLiteral("property_label"), f_.propertyLabel},
        {QStringLiteral("cost_type"), base::enumText(f_.costType)},
        {QStringLiteral("funding"), funding},
        {QStringLiteral("payments"), payments},
        {QStringLiteral("review_note"), optionalClaimText(f_.reviewNote)}};
    if (f_.sharedFundingReviewed) {
        object.insert(QStringLiteral("shared_funding_review_version"), 1);
    }
    if (f_.amountsOnly) {
        object.insert(QStringLiteral("amounts_only_version"), 1);
    }
    if (!f_.corrections.isEmpty()) {
        JsonArray corrections;
        for (const ReimbursementCorrection& correction : f_.corrections) {
            corrections.append(JsonObject{
                {QStringLiteral("id"), correction.id().text()},
                {QStringLiteral("source_fingerprint"), correction.sourceFingerprint()},
                {QStringLiteral("eligible_minor"), int64Text(correction.eligibleMinor())},
                {QStringLiteral("requested_minor"), int64Text(correction.requestedMinor())},
                {QStringLiteral("date"), correction.date().text()},
                {QStringLiteral("recorded_at"), correction.recordedAt().toCanonicalText()},
                {QStringLiteral("note"), correction.note()}});
        }
        object.insert(QStringLiteral("corrections_version"), 1);
        object.insert(QStringLiteral("corrections"), corrections);
    }
    return object;
}

std::expected<ReimbursementClaim, DomainError> ReimbursementClaim::fromJson(const JsonObject& o) {
    const JsonValue* schema = o.find(QStringLiteral("schema_version"));
    if (schema == nullptr || schema->toInteger() != 1) {
        return std::unexpected(error("Unsupported reimbursement schema"));
    }
    if (!versionKeyIsOne(o, "shared_funding_review_version")) {
        return std::unexpected(error("Unsupported shared funding review"));
    }
    if (!versionKeyIsOne(o, "amounts_only_version")) {
        return std::unexpected(error("Unsupported amounts-only review"));
    }
    const bool hasCorrections = o.contains(QStringLiteral("corrections"));
    if (!versionKeyIsOne(o, "corrections_version") ||
        hasCorrections != o.contains(QStringLiteral("corrections_version"))) {
        return std::unexpected(error("Unsupported reimbursement corrections"));
    }
    CLAIM_TRY(paymentValues, arrayOf(o, "payments"));
    for (const JsonValue& value : **paymentValues) {
        if (value.isObject() && !versionKeyIsOne(*value.toObject(), "return_version")) {
            return std::unexpected(error("Unsupported reimbursement return"));
        }
    }
    CLAIM_TRY(id, idText(o, "id"));
    const JsonValue* keyValue = o.find(QStringLiteral("key"));
    if (keyValue == nullptr || !keyValue->isObject()) {
        return std::unexpected(jsonTypeError(QStringLiteral("key")));
    }
    CLAIM_TRY(key, ReimbursementSourceKey::fromJson(*keyValue->toObject()));
    CLAIM_TRY(version, jsonInteger(o, QStringLiteral("version")));
    CLAIM_TRY(fingerprint, jsonText(o, QStringLiteral("source_fingerprint")));
    CLAIM_TRY(currency, jsonText(o, QStringLiteral("currency")));
    CLAIM_TRY(eligible, amountText(o, "reviewed_eligible_minor"));
    CLAIM_TRY(reviewedAt, instantText(o, "reviewed_at"));
    CLAIM_TRY(sourceDate, dateText(o, "source_date"));
    CLAIM_TRY(title, jsonText(o, QStringLiteral("source_title")));
    CLAIM_TRY(label, jsonText(o, QStringLiteral("property_label")));
    CLAIM_TRY(costTypeText, jsonText(o, QStringLiteral("cost_type")));
    const auto costType = reimbursementCostTypeFromName(*costTypeText);
    if (!costType) {
        return std::unexpected(jsonTypeError(QStringLiteral("cost_type")));
    }
    CLAIM_TRY(fundingValues, arrayOf(o, "funding"));
    QList<ReimbursementFunding> funding;
    for (const JsonValue& value : **fundingValues) {
        CLAIM_TRY(entry, fundingFromJson(value));
        funding.append(*entry);
    }
    QList<ReimbursementPayment> payments;
    for (const JsonValue& value : **paymentValues) {
        CLAIM_TRY(payment, paymentFromJson(value));
        payments.append(*payment);
    }
    QList<ReimbursementCorrection> corrections;
    if (hasCorrections) {
        CLAIM_TRY(correctionValues, arrayOf(o, "corrections"));
        for (const JsonValue& value : **correctionValues) {
            CLAIM_TRY(correction, correctionFromJson(value));
            corrections.append(*correction);
        }
    }
    CLAIM_TRY(note, jsonOptionalText(o, QStringLiteral("review_note")));
    return create(ReimbursementClaimFields{
        .id = *id,
        .key = *key,
        .version = *version,
        .sourceFingerprint = *fingerprint,
        .currency = *currency,
        .reviewedEligibleMinor = *eligible,
        .reviewedAt = *reviewedAt,
        .sourceDate = *sourceDate,
        .sourceTitle = *title,
        .propertyLabel = *label,
        .costType = *costType,
        .funding = funding,
        .payments = payments,
        .corrections = corrections,
        .reviewNote = *note,
        .sharedFundingReviewed = o.contains(QStringLiteral("shared_funding_review_version")),
        .amountsOnly = o.contains(QStringLiteral("amounts_only_version"))});
}

#undef CLAIM_TRY

}  // namespace corvel::domain
