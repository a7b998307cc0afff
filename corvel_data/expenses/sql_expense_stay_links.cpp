// The append-only links between an expense and a stay: reading the current version and the
// history, and replacing the link under an expected version with an idempotent request.

#include "corvel_data/expenses/expense_repository_support.h"
#include "corvel_data/expenses/sql_expense_repository.h"
#include "corvel_domain/core/domain_id_generator.h"

#include <vector>

namespace corvel::data {

using domain::DomainId;
using domain::ExpenseFailureKind;
using domain::ExpenseStayLinkRecord;
using domain::ExpenseStayLinkState;
using domain::ExpenseTargetKind;

namespace {

constexpr char stayLinksColumns[] =
    "id, portfolio_id, expense_id, stay_id, state, link_version, source_stay_authority_revision, "
    "correlation_id, occurred_at";

// What replacing a link needs of a stay.
struct StayLinksSource {
    DomainId propertyId;
    std::int64_t authorityRevision;
    bool archived;
};

std::int64_t stayLinksInteger(const sqlite::Statement& row, int column) {
    if (row.columnType(column) != sqlite::ColumnType::Integer) {
        expense_support::raiseInternal("expense_stay_link_integer_column");
    }
    return row.columnInt64(column);
}

// `_stayLinkFromQuery`: one row selected with stayLinksColumns.
ExpenseStayLinkRecord stayLinksFromRow(const sqlite::Statement& row) {
    const auto state = base::parseEnumText<ExpenseStayLinkState>(row.columnText(4));
    if (!state) {
        expense_support::raiseInternal("expense_stay_link_state");
    }
    return ExpenseStayLinkRecord{
        .id = expense_support::storedId(row.columnText(0)),
        .portfolioId = expense_support::storedId(row.columnText(1)),
        .expenseId = expense_support::storedId(row.columnText(2)),
        .stayId = expense_support::storedId(row.columnText(3)),
        .state = *state,
        .linkVersion = stayLinksInteger(row, 5),
        .sourceStayAuthorityRevision = stayLinksInteger(row, 6),
        .correlationId = expense_support::storedId(row.columnText(7)),
        .occurredAt = expense_support::storedInstant(row.columnText(8)),
    };
}

// Every version the statement selects, in its order.
template <typename... Args>
std::vector<ExpenseStayLinkRecord> stayLinksSelect(sqlite::Connection& connection,
                                                   const QByteArray& sql, const Args&... values) {
    auto statement = expense_support::need(connection.query(sql, values...));
    std::vector<ExpenseStayLinkRecord> found;
    expense_support::need(statement.forEach(
        [&found](const sqlite::Statement& row) { found.push_back(stayLinksFromRow(row)); }));
    return found;
}

// `_latestStayLink`: the highest version, ties by the highest id.
std::optional<ExpenseStayLinkRecord> stayLinksLatest(sqlite::Connection& connection,
                                                     const DomainId& portfolioId,
                                                     const DomainId& expenseId) {
    static const QByteArray sql =
        QByteArray("SELECT ") + stayLinksColumns +
        " FROM expense_stay_links WHERE portfolio_id = ? AND expense_id = ? ORDER BY link_version "
        "DESC, id DESC LIMIT 1";
    auto found = stayLinksSelect(connection, sql, portfolioId.text(), expenseId.text());
    if (found.empty()) {
        return std::nullopt;
    }
    return std::move(found.front());
}

// `_stayLinkForCorrelation`: the version an earlier request with this correlation id wrote.
std::optional<ExpenseStayLinkRecord> stayLinksForCorrelation(sqlite::Connection& connection,
                                                             const DomainId& portfolioId,
                                                             const DomainId& expenseId,
                                                             const DomainId& correlationId) {
    static const QByteArray sql = QByteArray("SELECT ") + stayLinksColumns +
                                  " FROM expense_stay_links WHERE portfolio_id = ? AND "
                                  "expense_id = ? AND correlation_id = ?";
    auto found = stayLinksSelect(connection, sql, portfolioId.text(), expenseId.text(),
                                 correlationId.text());
    if (found.size() > 1) {
        expense_support::raiseCorrupt("expense_stay_link_request_cardinality");
    }
    if (found.empty()) {
        return std::nullopt;
    }
    return std::move(found.front());
}

// `_stayLinkSource`: a stay without an extension row is at authority revision 1.
std::optional<StayLinksSource> stayLinksSource(sqlite::Connection& connection,
                                               const DomainId& portfolioId,
                                               const DomainId& stayId) {
    auto statement = expense_support::need(connection.query(
        "SELECT s.property_id, s.archived_at IS NOT NULL, coalesce(x.authority_revision, 1) FROM "
        "stays s LEFT JOIN stay_record_extensions x ON x.stay_id = s.id WHERE s.portfolio_id = ? "
        "AND s.id = ?",
        portfolioId.text(), stayId.text()));
    std::optional<StayLinksSource> found;
    int rows = 0;
    expense_support::need(statement.forEach([&](const sqlite::Statement& row) {
        ++rows;
        found.emplace(StayLinksSource{expense_support::storedId(row.columnText(0)),
                                      stayLinksInteger(row, 2), stayLinksInteger(row, 1) != 0});
    }));
    if (rows > 1) {
        expense_support::raiseCorrupt("stay_id_cardinality");
    }
    return found;
}

// A group expense takes a stay of a listing that took part in one of its allocations, or that
// belonged to the group at the request's instant. Membership bounds are compared as instants:
// stored texts of millisecond and microsecond precision do not sort in time order.
bool stayLinksGroupCompatible(sqlite::Connection& connection, const domain::ExpenseRecord& expense,
                              const DomainId& propertyId, const domain::Instant& at) {
    const auto allocated = expense_support::need(connection.scalar<std::int64_t>(
        "SELECT count(*) FROM allocation_membership_snapshots WHERE portfolio_id = ? AND "
        "expense_id = ? AND property_id = ?",
        expense.portfolioId.text(), expense.id.text(), propertyId.text()));
    if (allocated.value_or(0) > 0) {
        return true;
    }
    auto statement = expense_support::need(connection.query(
        "SELECT effective_from, effective_to FROM property_group_memberships WHERE portfolio_id = "
        "? AND property_group_id = ? AND property_id = ?",
        expense.portfolioId.text(), expense.target.id()->text(), propertyId.text()));
    bool member = false;
    expense_support::need(statement.forEach([&](const sqlite::Statement& row) {
        const domain::Instant from = expense_support::storedInstant(row.columnText(0));
        const bool ended =
            !row.isNull(1) && expense_support::storedInstant(row.columnText(1)) <= at;
        member = member || (from <= at && !ended);
    }));
    return member;
}

// `_stayPropertyCompatible`: the stay's listing lies within the expense's target.
bool stayLinksCompatible(sqlite::Connection& connection, const domain::ExpenseRecord& expense,
                         const DomainId& propertyId, const domain::Instant& at) {
    switch (expense.target.kind()) {
        case ExpenseTargetKind::property:
            return expense.target.id() == propertyId;
        case ExpenseTargetKind::selectedProperties:
            return expense.target.ids().contains(propertyId);
        case ExpenseTargetKind::propertyGroup:
            return stayLinksGroupCompatible(connection, expense, propertyId, at);
        case ExpenseTargetKind::portfolio:
            return true;
    }
    return false;
}

}  // namespace

SqlExpenseRepository::Result<std::optional<ExpenseStayLinkRecord>>
SqlExpenseRepository::currentStayLink(const DomainId& portfolioId,
                                      const DomainId& expenseId) const {
    return expense_support::runRead<std::optional<ExpenseStayLinkRecord>>(
        [&]() -> expense_support::Step<std::optional<ExpenseStayLinkRecord>> {
            auto latest = stayLinksLatest(*connection_, portfolioId, expenseId);
            if (!latest || latest->state != ExpenseStayLinkState::linked) {
                return std::nullopt;
            }
            return latest;
        });
}

SqlExpenseRepository::Result<QList<ExpenseStayLinkRecord>> SqlExpenseRepository::stayLinkHistory(
    const DomainId& portfolioId, const DomainId& expenseId) const {
    return expense_support::runRead<QList<ExpenseStayLinkRecord>>(
        [&]() -> expense_support::Step<QList<ExpenseStayLinkRecord>> {
            static const QByteArray sql =
                QByteArray("SELECT ") + stayLinksColumns +
                " FROM expense_stay_links WHERE portfolio_id = ? AND expense_id = ? ORDER BY "
                "link_version, id";
            const auto found =
                stayLinksSelect(*connection_, sql, portfolioId.text(), expenseId.text());
            return QList<ExpenseStayLinkRecord>(found.begin(), found.end());
        });
}

SqlExpenseRepository::Result<ExpenseStayLinkRecord> SqlExpenseRepository::replaceStayLink(
    const domain::ReplaceExpenseStayLinkCommand& command) {
    if (command.expectedLinkVersion < 0) {
        return domain::ExpenseRejected<ExpenseStayLinkRecord>(expense_support::rejected(
            ExpenseFailureKind::invalidInput, "expense_stay_link_version_invalid"));
    }
    const domain::ExpenseMutationContext& context = command.context;
    return expense_support::runWrite<ExpenseStayLinkRecord>(
        *connection_, [&]() -> expense_support::Step<ExpenseStayLinkRecord> {
            // A repeated request is answered with what it wrote, whatever happened since.
            if (auto earlier = stayLinksForCorrelation(*connection_, context.portfolioId,
                                                       command.expenseId, context.correlationId)) {
                const bool same = command.stayId ? earlier->state == ExpenseStayLinkState::linked &&
                                                       earlier->stayId == command.stayId
                                                 : earlier->state == ExpenseStayLinkState::unlinked;
                if (!same) {
                    return expense_support::reject(ExpenseFailureKind::conflict,
                                                   "expense_stay_link_request_conflict");
                }
                return std::move(*earlier);
            }
            const auto expense =
                expense_support::expense(*connection_, context.portfolioId, command.expenseId);
            if (!expense) {
                return expense_support::reject(ExpenseFailureKind::notFound, "expense_not_found");
            }
            if (expense->archivedAt) {
                return expense_support::reject(ExpenseFailureKind::archived, "expense_archived");
            }
            auto latest = stayLinksLatest(*connection_, context.portfolioId, command.expenseId);
            const std::int64_t latestVersion = latest ? latest->linkVersion : 0;
            if (latestVersion != command.expectedLinkVersion) {
                return expense_support::reject(ExpenseFailureKind::conflict,
                                               "expense_stay_link_version_conflict");
            }

            const bool linking = command.stayId.has_value();
            std::optional<DomainId> stayId = command.stayId;
            std::int64_t stayRevision = 0;
            if (!linking) {
                if (!latest || latest->state != ExpenseStayLinkState::linked) {
                    return expense_support::reject(ExpenseFailureKind::notFound,
                                                   "expense_stay_link_not_found");
                }
                stayId = latest->stayId;
                // A stay that is gone keeps the revision the link recorded.
                const auto source = stayLinksSource(*connection_, context.portfolioId, *stayId);
                stayRevision =
                    source ? source->authorityRevision : latest->sourceStayAuthorityRevision;
            } else {
                const auto source = stayLinksSource(*connection_, context.portfolioId, *stayId);
                if (!source) {
                    return expense_support::reject(ExpenseFailureKind::notFound,
                                                   "expense_stay_not_found");
                }
                if (source->archived) {
                    return expense_support::reject(ExpenseFailureKind::archived,
                                                   "expense_stay_archived");
                }
                if (!stayLinksCompatible(*connection_, *expense, source->propertyId,
                                         context.occurredAt)) {
                    return expense_support::reject(ExpenseFailureKind::invalidInput,
                                                   "expense_stay_property_incompatible");
                }
                if (latest && latest->state == ExpenseStayLinkState::linked &&
                    latest->stayId == stayId) {
                    return std::move(*latest);
                }
                stayRevision = source->authorityRevision;
            }

            ExpenseStayLinkRecord version{
                .id = idGenerator_->next(),
                .portfolioId = context.portfolioId,
                .expenseId = command.expenseId,
                .stayId = stayId,
                .state = linking ? ExpenseStayLinkState::linked : ExpenseStayLinkState::unlinked,
                .linkVersion = latestVersion + 1,
                .sourceStayAuthorityRevision = stayRevision,
                .correlationId = context.correlationId,
                .occurredAt = context.occurredAt,
            };
            expense_support::need(connection_->run(
                "INSERT INTO expense_stay_links (id, portfolio_id, expense_id, stay_id, state, "
                "link_version, source_stay_authority_revision, correlation_id, occurred_at) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                version.id.text(), version.portfolioId.text(), version.expenseId.text(),
                stayId->text(), base::enumText(version.state), version.linkVersion,
                version.sourceStayAuthorityRevision, version.correlationId.text(),
                expense_support::stampOf(context.occurredAt)));
            expense_support::appendAudit(
                *connection_, *idGenerator_, context, command.expenseId,
                expense_support::AuditEntry{linking ? domain::AuditActionKind::expenseStayLinked
                                                    : domain::AuditActionKind::expenseStayUnlinked,
                                            "expense", linking ? "stay_link" : "stay_unlink",
                                            QStringLiteral("stay")});
            return version;
        });
}

}  // namespace corvel::data
