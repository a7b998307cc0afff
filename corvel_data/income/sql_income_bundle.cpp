#include "corvel_data/income/sql_income_repository.h"

#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/income/income_repository_support.h"
#include "corvel_data/income/income_row_mappers.h"
#include "corvel_data/persistence/canonical_instant.h"
#include "corvel_domain/core/domain_id_generator.h"

namespace corvel::data {

using domain::CommitIncomeBundleCommand;
using domain::DomainId;
using domain::IncomeBundleRecord;
using domain::IncomeInput;
using domain::IncomeTransactionRecord;

namespace {

bool incomeBundleValid(const CommitIncomeBundleCommand& command) {
    const QList<IncomeInput>& incomes = command.incomeLines;
    if (incomes.isEmpty()) {
        return false;
    }
    for (const IncomeInput& income : incomes) {
        if (income.belongsToStay || !income_repository::validIncome(income) ||
            income.manualEntryGroupId != command.manualEntryGroupId) {
            return false;
        }
    }
    // The first line carries the request; a request id on any other would be a second request.
    if (incomes.first().requestId != command.requestId) {
        return false;
    }
    for (qsizetype i = 1; i < incomes.size(); ++i) {
        if (incomes[i].requestId) {
            return false;
        }
    }
    for (const IncomeInput& income : incomes) {
        if (income.currencyCode != incomes.first().currencyCode) {
            return false;
        }
    }
    return true;
}

// What a stored use of the request id answers: nothing (a new request), the stored group as a
// replay, or a conflict.
income_repository::Step<std::optional<IncomeBundleRecord>> incomeRequestRetry(
    sqlite::Connection& connection, const CommitIncomeBundleCommand& command) {
    using Found = std::optional<IncomeBundleRecord>;
    const auto usedByStay = income_repository::need(connection.scalar<std::int64_t>(
        "SELECT 1 FROM stay_record_extensions x JOIN stays s ON s.id = x.stay_id WHERE "
        "x.portfolio_id = ? AND x.request_id = ?",
        command.portfolioId.text(), command.requestId.text()));
    if (usedByStay) {
        return income_repository::reject(IncomeFailureKind::conflict,
                                         income_codes::manualRequestIdentityConflict);
    }
    static const QByteArray sql =
        income_repository::incomeProjection() + "WHERE x.portfolio_id = ? AND x.request_id = ?";
    auto statement = income_repository::need(
        connection.query(sql, command.portfolioId.text(), command.requestId.text()));
    const QList<IncomeTransactionRecord> found = income_repository::incomes(statement);
    if (found.isEmpty()) {
        return Found();
    }
    if (found.size() > 1) {
        income_repository::raiseCorrupt("income_request_cardinality");
    }
    const IncomeTransactionRecord& stored = found.first();
    if (stored.manualEntryGroupId != command.manualEntryGroupId ||
        stored.sourceFingerprint != command.incomeLines.first().sourceFingerprint) {
        return income_repository::reject(IncomeFailureKind::conflict,
                                         income_codes::manualRequestIdentityConflict);
    }
    QList<IncomeTransactionRecord> group = income_repository::incomeForGroup(
        connection, command.portfolioId, command.manualEntryGroupId);
    if (!income_repository::samePayoutBreakdowns(group, command.incomeLines)) {
        return income_repository::reject(IncomeFailureKind::conflict,
                                         income_codes::incomeEstimateRetryChanged);
    }
    return Found(IncomeBundleRecord{command.manualEntryGroupId, std::move(group),
                                    stored.auditCorrelationId.value_or(command.auditCorrelationId),
                                    true});
}

}  // namespace

SqlIncomeRepository::Result<IncomeBundleRecord> SqlIncomeRepository::commitIncomeBundle(
    const CommitIncomeBundleCommand& command) {
    return income_repository::guarded<IncomeBundleRecord>(
        [&]() -> income_repository::Step<IncomeBundleRecord> {
            if (!incomeBundleValid(command)) {
                return income_repository::reject(IncomeFailureKind::invalidInput,
                                                 income_codes::incomeBundleInputInvalid);
            }
            sqlite::Connection& connection = database_->connection();
            return income_repository::inWrite<IncomeBundleRecord>(
                connection, [&]() -> income_repository::Step<IncomeBundleRecord> {
                    auto repeated = incomeRequestRetry(connection, command);
                    if (!repeated) {
                        return std::unexpected(std::move(repeated.error()));
                    }
                    if (*repeated) {
                        return std::move(**repeated);
                    }
                    const QList<IncomeInput>& incomes = command.incomeLines;
                    if (!income_repository::activeProperty(connection, command.portfolioId,
                                                           command.propertyId,
                                                           incomes.first().currencyCode)) {
                        return income_repository::reject(IncomeFailureKind::notFound,
                                                         income_codes::incomePropertyNotFound);
                    }
                    for (const IncomeInput& income : incomes) {
                        if (income_repository::duplicateIncome(connection, command.portfolioId,
                                                               income)) {
                            return income_repository::reject(
                                IncomeFailureKind::conflict,
                                income_codes::incomeSourceIdentityConflict);
                        }
                    }
                    const QString timestamp = canonicalInstant(command.occurredAt);
                    for (const IncomeInput& income : incomes) {
                        income_repository::insertIncome(
                            connection, *idGenerator_, command.auditCorrelationId, income,
                            timestamp, command.portfolioId, command.propertyId, std::nullopt);
                    }
                    income_repository::appendAudit(
                        connection, *idGenerator_,
                        income_repository::IncomeAuditEntry{
                            .actionKind = domain::AuditActionKind::incomeCreated,
                            .correlationId = command.auditCorrelationId,
                            .entityId = command.manualEntryGroupId,
                            .entityType = QStringLiteral("manual_income_group"),
                            .occurredAt = command.occurredAt,
                            .operation = QStringLiteral("income_bundle_commit"),
                            .portfolioId = command.portfolioId,
                            .recordCount = incomes.size(),
                            .metadata = {},
                        });
                    return IncomeBundleRecord{
                        command.manualEntryGroupId,
                        income_repository::incomeForGroup(connection, command.portfolioId,
                                                          command.manualEntryGroupId),
                        command.auditCorrelationId, false};
                });
        });
}

SqlIncomeRepository::Result<IncomeTransactionRecord> SqlIncomeRepository::createIncome(
    const domain::CreateIncomeCommand& command) {
    return income_repository::guarded<IncomeTransactionRecord>(
        [&]() -> income_repository::Step<IncomeTransactionRecord> {
            if (command.standaloneRefusal() || !income_repository::validIncome(command.income)) {
                return income_repository::reject(IncomeFailureKind::invalidInput,
                                                 income_codes::standaloneIncomeInputInvalid);
            }
            sqlite::Connection& connection = database_->connection();
            return income_repository::inWrite<IncomeTransactionRecord>(
                connection, [&]() -> income_repository::Step<IncomeTransactionRecord> {
                    const IncomeInput& income = command.income;
                    // The stored line is this one again only when its fingerprint proves it.
                    if (auto stored = income_repository::duplicateIncome(
                            connection, command.portfolioId, income)) {
                        if (income_repository::sameFingerprint(stored->sourceFingerprint,
                                                               income.sourceFingerprint)) {
                            return std::move(*stored);
                        }
                        return income_repository::reject(
                            IncomeFailureKind::conflict,
                            income_codes::incomeSourceIdentityConflict);
                    }
                    if (!income_repository::activeProperty(connection, command.portfolioId,
                                                           command.propertyId,
                                                           income.currencyCode)) {
                        return income_repository::reject(IncomeFailureKind::notFound,
                                                         income_codes::incomePropertyNotFound);
                    }
                    const DomainId id = income_repository::insertIncome(
                        connection, *idGenerator_, command.auditCorrelationId, income,
                        canonicalInstant(command.occurredAt), command.portfolioId,
                        command.propertyId, std::nullopt);
                    income_repository::appendAudit(
                        connection, *idGenerator_,
                        income_repository::IncomeAuditEntry{
                            .actionKind = domain::AuditActionKind::incomeCreated,
                            .correlationId = command.auditCorrelationId,
                            .entityId = id,
                            .entityType = QStringLiteral("income_transaction"),
                            .occurredAt = command.occurredAt,
                            .operation = QStringLiteral("income_create"),
                            .portfolioId = command.portfolioId,
                            .recordCount = 1,
                            .metadata = {},
                        });
                    auto created =
                        income_repository::incomeById(connection, command.portfolioId, id);
                    if (!created) {
                        income_repository::raiseCorrupt("income_read_back");
                    }
                    return std::move(*created);
                });
        });
}

}  // namespace corvel::data
