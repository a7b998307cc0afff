#pragma once

#include "corvel_data/reimbursements/reimbursement_store_error.h"
#include "corvel_domain/reimbursements/reimbursement_claim.h"

#include <QHash>
#include <QList>
#include <QString>

#include <expected>
#include <functional>
#include <optional>
#include <type_traits>

namespace corvel::data {

class PortfolioDatabase;

template <class T>
using ReimbursementResult = std::expected<T, ReimbursementStoreError>;

// Runs `action` in one unit on the connection: a savepoint inside the caller's transaction or a
// transaction of its own, kept only when the action succeeds. Then calls `committed` once the
// work is durable (not while nested: the owner of the transaction reports it).
ReimbursementResult<void> runReimbursementUnit(
    PortfolioDatabase& database, const std::function<ReimbursementResult<void>()>& action,
    const std::function<void()>& committed);

class SqlReimbursementRepository;

// The reads and writes of one reimbursement transaction, with the portfolio sources it loaded.
// Must not be used after its transaction ended.
class ReimbursementTransaction {
public:
    ReimbursementResult<std::optional<domain::ReimbursementClaim>> claim(
        const domain::ReimbursementSourceKey& key);
    ReimbursementResult<std::optional<domain::ReimbursementSource>> source(
        const domain::ReimbursementSourceKey& key);
    // The shares of one bill: the same kind, source and component for any listing, by claim id.
    ReimbursementResult<QList<domain::ReimbursementClaim>> relatedClaims(
        const domain::ReimbursementSourceKey& key);
    ReimbursementResult<QList<domain::ReimbursementSource>> relatedSources(
        const domain::ReimbursementSourceKey& key);
    ReimbursementResult<void> insert(const domain::ReimbursementClaim& claim);
    // Replaces the stored version `expectedVersion` by `claim`, keeping every earlier payment
    // and correction.
    ReimbursementResult<void> replace(const domain::ReimbursementClaim& claim,
                                      std::int64_t expectedVersion);
    ReimbursementResult<std::optional<QString>> operationFingerprint(const QString& portfolioId,
                                                                     const QString& operationId);
    ReimbursementResult<void> recordOperation(const QString& fingerprint,
                                              const QString& operationId,
                                              const QString& portfolioId);

private:
    friend class SqlReimbursementRepository;
    explicit ReimbursementTransaction(const SqlReimbursementRepository& repository)
        : repository_(&repository) {}
    ReimbursementResult<const QHash<QString, domain::ReimbursementSource>*> sourcesOf(
        const QString& portfolioId);

    const SqlReimbursementRepository* repository_;
    QHash<QString, QHash<QString, domain::ReimbursementSource>> sources_;
};

// Reimbursement claims: the current version of each, every version kept by the schema, and the
// log of applied commands. Decides nothing beyond keeping the history.
class SqlReimbursementRepository {
public:
    // A portfolio's reimbursable sources keyed by the text of their source key.
    using SourceLoader =
        std::function<ReimbursementResult<QHash<QString, domain::ReimbursementSource>>(
            const QString& portfolioId)>;
    using TableNotifier = std::function<void(const QString& table)>;

    SqlReimbursementRepository(PortfolioDatabase& database, SourceLoader sources,
                               TableNotifier notifier = {})
        : database_(&database), sources_(std::move(sources)), notifier_(std::move(notifier)) {}

    // Every claim of the portfolio, by claim id.
    ReimbursementResult<QList<domain::ReimbursementClaim>> claims(const QString& portfolioId) const;

    // Runs `action` with a fresh transaction object in one database transaction; an error of
    // the action rolls everything back and comes back unchanged.
    template <class Action>
    auto transaction(Action&& action) -> std::invoke_result_t<Action&, ReimbursementTransaction&>;

private:
    friend class ReimbursementTransaction;

    PortfolioDatabase* database_;
    SourceLoader sources_;
    TableNotifier notifier_;
};

template <class Action>
auto SqlReimbursementRepository::transaction(Action&& action)
    -> std::invoke_result_t<Action&, ReimbursementTransaction&> {
    using Result = std::invoke_result_t<Action&, ReimbursementTransaction&>;
    std::optional<Result> result;
    ReimbursementTransaction unit(*this);
    auto ran = runReimbursementUnit(
        *database_,
        [&]() -> ReimbursementResult<void> {
            result.emplace(action(unit));
            if (!result->has_value()) {
                return std::unexpected(result->error());
            }
            return {};
        },
        [this] {
            if (notifier_) {
                notifier_(QStringLiteral("reimbursement_claims"));
            }
        });
    if (!ran) {
        return std::unexpected(std::move(ran.error()));
    }
    return std::move(*result);
}

}  // namespace corvel::data
