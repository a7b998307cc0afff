#pragma once

#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/persistence/persistence_error.h"
#include "corvel_data/persistence/persistence_failure_classification.h"
#include "corvel_domain/contracts/persistence/persistence_result.h"

#include <exception>
#include <expected>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace corvel::domain {
class DomainIdGenerator;
}

namespace corvel::data {

class SqlAnalysisConfigurationRepository;
class SqlAuditEventRepository;
class SqlConfigurationHistoryRepository;
class SqlDocumentRepository;
class SqlLifecycleRepository;
class SqlExpenseRepository;
class SqlIncomeRepository;
class SqlPortfolioQueryRepository;
class SqlPortfolioRepository;
class SqlPropertyScopeRepository;
class SqlPropertyUseRepository;

namespace detail {
template <class R>
struct RunValue {
    using type = R;
};
template <>
struct RunValue<void> {
    using type = std::monostate;
};
template <class T>
struct RunValue<std::expected<T, PersistenceError>> {
    using type = typename RunValue<T>::type;
};
template <class T>
struct IsPersistenceExpected : std::false_type {};
template <class T>
struct IsPersistenceExpected<std::expected<T, PersistenceError>> : std::true_type {};
}  // namespace detail

// What feature services program against: the repositories of an open workspace database and
// the unit of work. Every repository is bound to the same database; use them only while the
// gateway is open.
class PortfolioPersistenceGateway {
public:
    virtual ~PortfolioPersistenceGateway() = default;

    virtual PortfolioDatabase& database() = 0;
    // Shared by every repository that creates records.
    virtual domain::DomainIdGenerator& idGenerator() = 0;
    virtual const SqlPortfolioRepository& portfolios() const = 0;
    virtual const SqlAuditEventRepository& auditEvents() const = 0;
    // Listings, groups, memberships, scopes; its writes join a transaction of run.
    virtual SqlPropertyScopeRepository& scopes() = 0;
    // Dated use profiles and weekend configurations of listings; its writes join a transaction
    // of run.
    virtual SqlPropertyUseRepository& propertyUse() = 0;
    // Expense categories, expenses and their stay links; its writes join a transaction of run.
    virtual SqlExpenseRepository& expenses() = 0;
    // Stays, nightly values and income; its writes join a transaction of run.
    virtual SqlIncomeRepository& income() = 0;
    // Dashboards, saved comparisons and rankings, backup and export history; its writes join a
    // transaction of run.
    virtual SqlConfigurationHistoryRepository& configurationHistory() = 0;
    // Attachments, their revisions, owner links, retention holds and deletion; its writes join a
    // transaction of run.
    virtual SqlDocumentRepository& documents() = 0;
    // Archive, restore, delete and reassignment of named records, previewed then committed.
    virtual SqlLifecycleRepository& lifecycle() = 0;
    // Local metric targets, date tags and their assignments; reads only.
    virtual const SqlAnalysisConfigurationRepository& analysisConfiguration() const = 0;
    // Bounded paged reads of contributions, source records and the audit history.
    virtual const SqlPortfolioQueryRepository& queries() const = 0;

    // A repository of any other record family. Repositories hold nothing but the database (or
    // its connection) and, when they create records, the shared generator, so building one on
    // demand has no effect on the database and equals keeping one.
    template <class Repository>
    Repository repository();

    // Runs `work` inside one transaction. `work` may return a value, nothing, or a
    // std::expected<T, PersistenceError>. A returned error, anything thrown and a failed commit
    // roll the whole transaction back and come back classified. Never throws.
    template <class Work>
    auto run(Work&& work)
        -> domain::PersistenceResult<typename detail::RunValue<std::invoke_result_t<Work&>>::type>;

protected:
    // Begins a transaction, runs `body`, and commits only when it succeeded; otherwise rolls
    // back and returns the body's (or the commit's) error.
    virtual std::expected<void, PersistenceError> runInTransaction(
        const std::function<std::expected<void, PersistenceError>()>& body) = 0;
};

template <class Repository>
Repository PortfolioPersistenceGateway::repository() {
    using Generator = domain::DomainIdGenerator;
    if constexpr (std::is_constructible_v<Repository, PortfolioDatabase&, Generator&>) {
        return Repository(database(), idGenerator());
    } else if constexpr (std::is_constructible_v<Repository, PortfolioDatabase&>) {
        return Repository(database());
    } else if constexpr (std::is_constructible_v<Repository, sqlite::Connection&, Generator&>) {
        return Repository(database().connection(), idGenerator());
    } else {
        static_assert(std::is_constructible_v<Repository, sqlite::Connection&>,
                      "a repository is built on the database or its connection");
        return Repository(database().connection());
    }
}

template <class Work>
auto PortfolioPersistenceGateway::run(Work&& work)
    -> domain::PersistenceResult<typename detail::RunValue<std::invoke_result_t<Work&>>::type> {
    using Returned = std::invoke_result_t<Work&>;
    using T = typename detail::RunValue<Returned>::type;
    using Result = domain::PersistenceResult<T>;

    std::optional<T> value;
    std::exception_ptr raised;
    auto outcome = runInTransaction([&]() -> std::expected<void, PersistenceError> {
        try {
            if constexpr (std::is_void_v<Returned>) {
                work();
                value.emplace();
            } else if constexpr (detail::IsPersistenceExpected<Returned>::value) {
                auto returned = work();
                if (!returned) {
                    return std::unexpected(std::move(returned.error()));
                }
                if constexpr (std::is_void_v<typename Returned::value_type>) {
                    value.emplace();
                } else {
                    value.emplace(std::move(*returned));
                }
            } else {
                value.emplace(work());
            }
        } catch (...) {
            raised = std::current_exception();
            // Only rolls the transaction back; the thrown value is what gets classified.
            return std::unexpected(PersistenceError(InternalPersistenceError(QString())));
        }
        return {};
    });
    if (raised) {
        return Result(typename Result::Rejected(classifyPersistenceFailure(raised)));
    }
    if (!outcome) {
        return Result(typename Result::Rejected(classifyPersistenceFailure(outcome.error())));
    }
    return Result(typename Result::Success(std::move(*value)));
}

}  // namespace corvel::data
