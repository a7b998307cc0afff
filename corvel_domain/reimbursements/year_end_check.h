#pragma once

#include "corvel_domain/core/domain_error.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/instant.h"

#include "corvel_base/json/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <expected>
#include <optional>

namespace corvel::domain {

// One check series: a rental listing's escrow and yearly-cost settlement for one calendar year in
// one currency.
struct YearEndKey {
    DomainId portfolio;
    DomainId property;
    std::int64_t year = 0;
    QString currency;

    // portfolio / property / year / currency; two keys are the same key when these texts are.
    QString value() const;
    // {"portfolio", "property", "year" (number), "currency"} in that order.
    base::JsonObject toJson() const;
    // All four keys with their JSON types; ids that parse. Anything else is a format error.
    static std::expected<YearEndKey, DomainError> fromJson(const base::JsonObject& object);

    friend bool operator==(const YearEndKey&, const YearEndKey&) = default;
};

enum class YearEndTransferKind { reimbursement, returned };

// One recorded movement of money on a check; a reversal names the transfer it cancels.
struct YearEndTransfer {
    DomainId id;
    YearEndTransferKind kind = YearEndTransferKind::reimbursement;
    std::int64_t amountMinor = 0;
    Instant at;
    std::optional<DomainId> reversesId;

    // {"id", "kind", "amount" (decimal text), "at", "reverses_id" only when set}.
    base::JsonObject toJson() const;
    // "reverses_id" may be absent or null.
    static std::expected<YearEndTransfer, DomainError> fromJson(const base::JsonObject& object);

    friend bool operator==(const YearEndTransfer&, const YearEndTransfer&) = default;
};

struct YearEndCheckFields {
    YearEndKey key;
    std::int64_t version = 0;
    DomainId operationId;
    QString sourceFingerprint;
    QString propertyLabel;
    std::int64_t costsMinor = 0;
    std::int64_t repaidMinor = 0;
    std::int64_t openingEscrowMinor = 0;
    std::int64_t closingEscrowMinor = 0;
    std::int64_t openingCreditMinor = 0;
    QStringList coveredKeys;
    QList<YearEndTransfer> transfers;
    bool carryCredit = false;
    Instant reviewedAt;
};

// One saved version of the year-end check of a key. Every check that exists passes the
// validation of create; its JSON form is the one stored and carried by the replica.
class YearEndCheck {
public:
    // Format errors: "Invalid year-end reimbursement check", "Reimbursement amount exceeds
    // supported range", "Invalid year-end transfer reversal". The covered keys are kept sorted
    // and distinct.
    static std::expected<YearEndCheck, DomainError> create(YearEndCheckFields fields);
    // "schema_version" other than the number 1: "Unsupported year-end check"; then every key with
    // its JSON type, and the validation of create.
    static std::expected<YearEndCheck, DomainError> fromJson(const base::JsonObject& object);

    const YearEndKey& key() const { return f_.key; }
    std::int64_t version() const { return f_.version; }
    const DomainId& operationId() const { return f_.operationId; }
    const QString& sourceFingerprint() const { return f_.sourceFingerprint; }
    const QString& propertyLabel() const { return f_.propertyLabel; }
    std::int64_t costsMinor() const { return f_.costsMinor; }
    std::int64_t repaidMinor() const { return f_.repaidMinor; }
    std::int64_t openingEscrowMinor() const { return f_.openingEscrowMinor; }
    std::int64_t closingEscrowMinor() const { return f_.closingEscrowMinor; }
    std::int64_t openingCreditMinor() const { return f_.openingCreditMinor; }
    const QStringList& coveredKeys() const { return f_.coveredKeys; }
    const QList<YearEndTransfer>& transfers() const { return f_.transfers; }
    bool carryCredit() const { return f_.carryCredit; }
    const Instant& reviewedAt() const { return f_.reviewedAt; }

    // Positive: a reimbursement still due; negative: a credit; zero: settled. Checked at
    // construction, so it never leaves the 64-bit range.
    std::int64_t balanceMinor() const;
    // The newest transfer that is neither a reversal nor reversed.
    std::optional<YearEndTransfer> lastActiveTransfer() const;

    base::JsonObject toJson() const;

private:
    explicit YearEndCheck(YearEndCheckFields fields) : f_(std::move(fields)) {}

    YearEndCheckFields f_;
};

}  // namespace corvel::domain
