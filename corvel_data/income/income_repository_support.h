#pragma once

// Steps shared by the operations of SqlIncomeRepository; not for other callers.

#include "corvel_data/income/income_result.h"
#include "corvel_data/persistence/persistence_error.h"
#include "corvel_data/persistence/persistence_raise.h"
#include "corvel_data/persistence/repository_write.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_data/tables/sql_value.h"
#include "corvel_domain/audit/audit_kinds.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/instant.h"
#include "corvel_domain/core/local_date.h"
#include "corvel_domain/income/income_bundles.h"
#include "corvel_domain/income/income_inputs.h"
#include "corvel_domain/income/income_transaction_record.h"
#include "corvel_domain/income/stay_record.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <exception>
#include <expected>
#include <optional>
#include <utility>
#include <vector>

namespace corvel::base {
class JsonObject;
}

namespace corvel::domain {
class DomainIdGenerator;
}

namespace corvel::data::income_repository {

// What a step gives back: its value, or the repository's own refusal. Database errors are
// thrown (PersistenceException) and mapped once, at the operation's boundary.
template <typename T>
using Step = std::expected<T, IncomeFailure>;

inline std::unexpected<IncomeFailure> reject(IncomeFailureKind kind, const char* code,
                                             bool retryable = false) {
    return std::unexpected(incomeFailure(kind, code, retryable));
}

using persistence_raise::need;
using persistence_raise::raise;
using persistence_raise::raiseCorrupt;
using persistence_raise::raiseInternal;

// The body's value or refusal; whatever it raises becomes its rejection (mapIncomeError).
template <typename T, typename Body>
IncomeResult<T> guarded(Body&& body) noexcept {
    try {
        Step<T> outcome = body();
        if (!outcome) {
            return IncomeRejected<T>(std::move(outcome.error()));
        }
        return IncomeSuccess<T>(std::move(*outcome));
    } catch (...) {
        return IncomeRejected<T>(mapIncomeError(std::current_exception()));
    }
}

// The body as one RepositoryWrite (a savepoint inside an open transaction, else an immediate
// transaction of its own), kept only when it succeeds: a refusal or anything raised leaves
// nothing written. Raises; run it inside guarded.
template <typename T, typename Body>
Step<T> inWrite(sqlite::Connection& connection, Body&& body) {
    RepositoryWrite write = need(RepositoryWrite::begin(connection));
    Step<T> outcome = body();
    if (outcome) {
        need(write.commit());
    }
    return outcome;
}

// Reads that must see one snapshot: inside an open transaction they simply join it, else they
// run in a read transaction of their own.
template <typename T, typename Body>
Step<T> inSnapshot(sqlite::Connection& connection, Body&& body) {
    if (connection.inTransaction()) {
        return body();
    }
    sqlite::Transaction transaction = need(connection.beginTransaction());
    Step<T> outcome = body();
    need(transaction.commit());
    return outcome;
}

// The mapped record; a refused row is raised.
template <typename T>
T mapped(std::expected<T, InternalPersistenceError> read) {
    if (!read) {
        throw PersistenceException(PersistenceError(std::move(read.error())));
    }
    return std::move(*read);
}

// Income records keep their fields const, so a QList of them can only be built whole, never
// grown in place.
template <typename T>
QList<T> listOf(const std::vector<T>& records) {
    return QList<T>(records.cbegin(), records.cend());
}

// Lower-case hexadecimal SHA-256 of the UTF-8 bytes of a text.
QString hashText(const QString& text);
// Of the object's JSON text: no whitespace, keys in insertion order.
QString hashJson(const base::JsonObject& object);

// Midnight UTC at the start of the date; day arithmetic goes through it in steps of exactly
// 86,400 seconds.
domain::Instant calendarDate(const domain::LocalDate& date);
domain::LocalDate addDays(const domain::LocalDate& date, std::int64_t days);
// Whole days from `from` to `to` (negative when `to` is earlier).
std::int64_t daysBetween(const domain::LocalDate& from, const domain::LocalDate& to);

struct IncomeDateBounds {
    domain::LocalDate first;
    domain::LocalDate end;
};
// The least date and the day after the greatest, or the end date itself when it is given and
// is the greatest. Throws ArgumentError "Income edit requires at least one dated record." when
// there is no date at all.
IncomeDateBounds dateBounds(QList<domain::LocalDate> dates,
                            const std::optional<domain::LocalDate>& extraDate = std::nullopt,
                            const std::optional<domain::LocalDate>& endDate = std::nullopt);

// Receipts of grouped edits and lifecycle changes, found by the hash of the idempotency key.
struct IncomeOperationReceipt {
    domain::DomainId manualEntryGroupId;
    QString operationKind;
    QString previewFingerprint;
};
// None when the key was never used; the receipt when it was used in this portfolio; conflict
// "income_operation_idempotency_conflict" when it was used in another portfolio (a key is never
// replayed across portfolios).
Step<std::optional<IncomeOperationReceipt>> operationReceipt(
    sqlite::Connection& connection, const domain::DomainId& portfolioId,
    const domain::DomainId& idempotencyKey);
void insertOperationReceipt(sqlite::Connection& connection, const domain::DomainId& correlationId,
                            const domain::DomainId& groupId, const domain::Instant& createdAt,
                            const QString& operationKind, const domain::DomainId& portfolioId,
                            const QString& previewFingerprint,
                            const domain::DomainId& idempotencyKey, std::int64_t resultRevision);

// One audit_events row of actor "application" whose metadata is {"operation", "record_count",
// then the extra entries in their order}.
struct IncomeAuditEntry {
    domain::AuditActionKind actionKind;
    domain::DomainId correlationId;
    domain::DomainId entityId;
    QString entityType;
    domain::Instant occurredAt;
    QString operation;
    domain::DomainId portfolioId;
    std::int64_t recordCount = 0;
    QList<std::pair<QString, QString>> metadata;
};
void appendAudit(sqlite::Connection& connection, domain::DomainIdGenerator& ids,
                 const IncomeAuditEntry& entry);

// Input rules; lengths count UTF-16 code units.
bool validCurrency(const QString& code);
bool validSourceIdentity(const std::optional<QString>& sourceKey,
                         const std::optional<QString>& sourceFingerprint,
                         const std::optional<QString>& importLinkKey);
bool validTreatment(const QString& treatmentId);
bool validIncome(const domain::IncomeInput& input);
bool validNightlyMetadata(const domain::NightlyValueInput& value);
// Absent, or 1..`maximum` code units.
bool validOptionalLength(const std::optional<QString>& text, qsizetype maximum);

// Exactly one active listing of the portfolio with that id in that currency.
bool activeProperty(sqlite::Connection& connection, const domain::DomainId& portfolioId,
                    const domain::DomainId& propertyId, const QString& currencyCode);

// The stored income of the portfolio with the input's source kind and its source key or
// fingerprint, archived ones included; none without key and fingerprint.
std::optional<domain::IncomeTransactionRecord> duplicateIncome(sqlite::Connection& connection,
                                                               const domain::DomainId& portfolioId,
                                                               const domain::IncomeInput& input);

// Inserts the transaction and its extension row (with booking metadata and payout breakdown);
// a breakdown must name an active platform of the listing, and may remember its fee rate.
domain::DomainId insertIncome(sqlite::Connection& connection, domain::DomainIdGenerator& ids,
                              const domain::DomainId& correlationId,
                              const domain::IncomeInput& input, const QString& timestamp,
                              const domain::DomainId& portfolioId,
                              const domain::DomainId& propertyId,
                              const std::optional<domain::DomainId>& stayId);
void insertNightly(sqlite::Connection& connection, domain::DomainIdGenerator& ids,
                   const domain::DomainId& stayId, const domain::DomainId& propertyId,
                   const QString& currencyCode, const domain::NightlyValueInput& value,
                   const QString& timestamp);

// "SELECT <projection> FROM <base table> LEFT JOIN <extension table> ... ": each stay or income
// with its extension row; conditions follow.
const QByteArray& stayProjection();
const QByteArray& incomeProjection();

// Rows of the stay and income projections mapped to records, in the query's order; a stored
// value that does not convert fails the whole read.
QList<domain::StayRecord> stays(sqlite::Statement& statement);
QList<domain::IncomeTransactionRecord> incomes(sqlite::Statement& statement);

// The stay of the portfolio, archived or not.
std::optional<domain::StayRecord> stay(sqlite::Connection& connection,
                                       const domain::DomainId& portfolioId,
                                       const domain::DomainId& stayId);
// The income of the portfolio, archived or not.
std::optional<domain::IncomeTransactionRecord> incomeById(sqlite::Connection& connection,
                                                          const domain::DomainId& portfolioId,
                                                          const domain::DomainId& incomeId);
// Every nightly version of the stay and every income linked to it, archived ones included.
domain::StayBundleRecord bundleFor(sqlite::Connection& connection, const domain::StayRecord& stay);
// Every income of the manual entry group, archived included, by date then id.
QList<domain::IncomeTransactionRecord> incomeForGroup(sqlite::Connection& connection,
                                                      const domain::DomainId& portfolioId,
                                                      const domain::DomainId& groupId);

// The same multiset of payout breakdowns on both sides (members without one do not count).
bool samePayoutBreakdowns(const QList<domain::IncomeTransactionRecord>& stored,
                          const QList<domain::IncomeInput>& inputs);

// Both present and equal: a stored record with the same source key is the same source only
// when its fingerprint proves it.
bool sameFingerprint(const std::optional<QString>& stored, const std::optional<QString>& given);

}  // namespace corvel::data::income_repository
