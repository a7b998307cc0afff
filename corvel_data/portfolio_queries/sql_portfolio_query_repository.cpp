#include "corvel_data/portfolio_queries/sql_portfolio_query_repository.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_base/json/json.h"
#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/persistence/named_column_row.h"
#include "corvel_data/persistence/persistence_failure_classification.h"
#include "corvel_data/persistence/persistence_raise.h"
#include "corvel_data/portfolio_queries/audit_history_metadata.h"
#include "corvel_data/portfolio_queries/query_cursor_position.h"
#include "corvel_data/sqlite/connection.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <utility>

namespace corvel::data {

using domain::AuditHistoryProjection;
using domain::BoundedQueryPage;
using domain::BoundedQueryRequest;
using domain::ContributionProjection;
using domain::DomainId;
using domain::LocalDate;
using domain::ManagementScopeKind;
using domain::RepositoryQueryFailure;
using domain::RepositoryQueryFailureKind;
using domain::RepositoryQueryRejected;
using domain::RepositoryQueryResult;
using domain::RepositoryQuerySuccess;
using domain::SourceRecordProjection;
using domain::SourceRecordQuery;
using persistence_raise::need;

namespace {

// A refusal by the query's own rules, raised inside a query body.
struct PortfolioQueryRule {
    RepositoryQueryFailureKind kind;
    const char* code;
};

[[noreturn]] void refuseQuery(RepositoryQueryFailureKind kind, const char* code) {
    throw PortfolioQueryRule{kind, code};
}

// The body's value; a rule refusal with its kind and code, anything else it raised classified
// as a persistence failure.
template <typename T, typename Body>
RepositoryQueryResult<T> guardQuery(Body&& body) noexcept {
    try {
        return RepositoryQuerySuccess<T>(body());
    } catch (const PortfolioQueryRule& rule) {
        return RepositoryQueryRejected<T>(
            RepositoryQueryFailure(rule.kind, QString::fromLatin1(rule.code)));
    } catch (...) {
        return RepositoryQueryRejected<T>(RepositoryQueryFailure::fromPersistenceFailure(
            classifyPersistenceFailure(std::current_exception())));
    }
}

// Conditions with their bound values, in binding order.
struct PortfolioQueryConditions {
    QStringList conditions;
    QStringList values;

    void add(const QString& condition, const QStringList& bound = {}) {
        conditions.append(condition);
        values.append(bound);
    }
    QString joined() const { return conditions.join(QStringLiteral(" AND ")); }
};

QString portfolioQueryPlaceholders(qsizetype count) {
    QStringList marks;
    marks.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        marks.append(QStringLiteral("?"));
    }
    return marks.join(u',');
}

// Adds "<column> IN (...)" over the sorted texts; nothing for an empty set.
void appendStringFilter(PortfolioQueryConditions& where, const QString& column, QStringList texts) {
    if (texts.isEmpty()) {
        return;
    }
    std::sort(texts.begin(), texts.end());
    where.add(column + QStringLiteral(" IN (") + portfolioQueryPlaceholders(texts.size()) + u')',
              (texts));
}

QStringList portfolioQueryIdTexts(const QSet<DomainId>& ids) {
    QStringList texts;
    texts.reserve(ids.size());
    for (const DomainId& id : ids) {
        texts.append(id.text());
    }
    return texts;
}

void appendIdFilter(PortfolioQueryConditions& where, const QString& column,
                    const QSet<DomainId>& ids) {
    appendStringFilter(where, column, portfolioQueryIdTexts(ids));
}

void appendExpenseFilters(PortfolioQueryConditions& where, const SourceRecordQuery& query) {
    appendIdFilter(where, QStringLiteral("e.category_id"), query.categoryIds);
    appendStringFilter(where, QStringLiteral("e.review_state"), query.reviewStates.values());
    appendStringFilter(where, QStringLiteral("e.source_kind"), query.provenanceKinds.values());
    if (!query.includeArchived) {
        where.add(QStringLiteral("e.archived_at IS NULL"));
    }
}

QString sortedJoined(QStringList texts) {
    std::sort(texts.begin(), texts.end());
    return texts.join(u',');
}

QString portfolioQueryFlag(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString queryFingerprint(const QStringList& parts) {
    return base::Sha256::hexDigest(parts.join(u'|').toUtf8());
}

QString sourceFingerprint(const char* kind, const SourceRecordQuery& query) {
    const auto& scope = query.scope;
    QString target;
    if (scope.kind() == ManagementScopeKind::selectedProperties) {
        QStringList selected;
        for (const DomainId& id : scope.selectedPropertyIds()) {
            selected.append(id.text());
        }
        target = selected.join(u',');
    } else if (scope.targetId()) {
        target = scope.targetId()->text();
    }
    QStringList parts{QStringLiteral("v1"),
                      QString::fromLatin1(kind),
                      query.portfolioId.text(),
                      domain::managementScopeKindName(scope.kind()),
                      target,
                      query.period.start().text(),
                      query.period.endExclusive() ? query.period.endExclusive()->text() : QString(),
                      QStringLiteral("current"),
                      sortedJoined(portfolioQueryIdTexts(query.categoryIds)),
                      sortedJoined(query.reviewStates.values()),
                      sortedJoined(query.provenanceKinds.values()),
                      portfolioQueryFlag(query.includeArchived),
                      portfolioQueryFlag(query.includeNonPropertyTargets)};
    if (query.includeArchivedProperties) {
        parts.append(portfolioQueryFlag(*query.includeArchivedProperties));
    }
    return queryFingerprint(parts);
}

QString auditFingerprint(const DomainId& portfolioId) {
    return queryFingerprint(
        {QStringLiteral("v1"), QStringLiteral("audit_history"), portfolioId.text()});
}

std::optional<QueryCursorPosition> decodeCursor(const BoundedQueryRequest& request,
                                                const QString& fingerprint) {
    if (!request.cursor()) {
        return std::nullopt;
    }
    auto position = QueryCursorPosition::decode(*request.cursor(), fingerprint);
    if (!position) {
        refuseQuery(RepositoryQueryFailureKind::invalidCursor, "repository_query_cursor_invalid");
    }
    return position;
}

// Runs the statement with its text values (then the limit, when given) and hands each row to
// `read`.
template <typename Read>
void forEachQueryRow(sqlite::Connection& connection, const QString& sql, const QStringList& values,
                     std::optional<std::int64_t> limit, Read&& read) {
    sqlite::Statement statement = need(connection.prepareCached(sql.toUtf8()));
    int index = 0;
    for (const QString& value : values) {
        statement.bind(++index, value);
    }
    if (limit) {
        statement.bind(++index, *limit);
    }
    const QHash<QString, int> columns = NamedColumnRow::columnsOf(statement);
    need(statement.forEach(
        [&](const sqlite::Statement& row) { read(NamedColumnRow(row, columns)); }));
}

// The scope's property ids in ascending order, after the period check.
QStringList resolvePropertyIds(sqlite::Connection& connection, const SourceRecordQuery& query) {
    const auto& end = query.period.endExclusive();
    if (!end || !end->isAfter(query.period.start())) {
        refuseQuery(RepositoryQueryFailureKind::invalidInput, "repository_query_period_invalid");
    }
    const auto& scope = query.scope;
    QString source = QStringLiteral("properties p");
    PortfolioQueryConditions where;
    where.add(QStringLiteral("p.portfolio_id = ?"), {query.portfolioId.text()});
    switch (scope.kind()) {
        case ManagementScopeKind::portfolio:
            break;
        case ManagementScopeKind::propertyGroup:
            source = QStringLiteral(
                "properties p JOIN property_group_memberships m ON m.property_id = p.id");
            where.add(QStringLiteral("m.portfolio_id = ?"), {query.portfolioId.text()});
            where.add(QStringLiteral("m.property_group_id = ?"), {scope.targetId()->text()});
            // The group's current members, whatever the period.
            where.add(QStringLiteral("m.effective_to IS NULL"));
            break;
        case ManagementScopeKind::property:
            where.add(QStringLiteral("p.id = ?"), {scope.targetId()->text()});
            break;
        case ManagementScopeKind::selectedProperties: {
            QStringList selected;
            for (const DomainId& id : scope.selectedPropertyIds()) {
                selected.append(id.text());
            }
            where.add(
                QStringLiteral("p.id IN (") + portfolioQueryPlaceholders(selected.size()) + u')',
                (selected));
            break;
        }
    }
    if (!query.includeArchivedProperties.value_or(query.includeArchived)) {
        where.add(QStringLiteral("p.archived_at IS NULL"));
    }
    QStringList ids;
    forEachQueryRow(connection,
                    QStringLiteral("SELECT DISTINCT p.id FROM ") + source +
                        QStringLiteral(" WHERE ") + where.joined() +
                        QStringLiteral(" ORDER BY p.id"),
                    where.values, std::nullopt,
                    [&ids](const NamedColumnRow& row) { ids.append(row.id("id").text()); });
    if (ids.isEmpty() && scope.kind() != ManagementScopeKind::portfolio) {
        refuseQuery(RepositoryQueryFailureKind::invalidInput, "repository_query_scope_empty");
    }
    return ids;
}

// One branch of a UNION ALL: its select text (ending in " WHERE ") and conditions.
QString portfolioQueryBranch(const char* select, const PortfolioQueryConditions& where) {
    return QString::fromLatin1(select) + where.joined();
}

// The direct income conditions shared by contributions and source records.
PortfolioQueryConditions incomeConditions(const SourceRecordQuery& query,
                                          const QStringList& propertyIds) {
    PortfolioQueryConditions where;
    where.add(QStringLiteral("i.portfolio_id = ?"), {query.portfolioId.text()});
    where.add(QStringLiteral("i.property_id IN (") +
                  portfolioQueryPlaceholders(propertyIds.size()) + u')',
              (propertyIds));
    where.add(QStringLiteral("i.transaction_date >= ?"), {query.period.start().text()});
    where.add(QStringLiteral("i.transaction_date < ?"), {query.period.endExclusive()->text()});
    appendStringFilter(where, QStringLiteral("i.review_state"), query.reviewStates.values());
    appendStringFilter(where, QStringLiteral("i.source_kind"), query.provenanceKinds.values());
    if (!query.includeArchived) {
        where.add(QStringLiteral("i.archived_at IS NULL"));
    }
    return where;
}

// The rows after the cursor's position in descending (sort key, id) order. The leading
// "<=" repeats what the disjunction implies: with bound values SQLite only seeks to the
// position through the index when the sort column has a range of its own, and otherwise reads
// every earlier page again to skip it.
QString keysetCondition(const char* sortColumn, const char* idColumn) {
    return QStringLiteral("(%1 <= ? AND (%1 < ? OR (%1 = ? AND %2 < ?)))")
        .arg(QString::fromLatin1(sortColumn), QString::fromLatin1(idColumn));
}

QStringList keysetValues(const QueryCursorPosition& cursor) {
    return {cursor.sortKey, cursor.sortKey, cursor.sortKey, cursor.id};
}

// The branches joined under an outer keyset condition and order, fetching one row more than a
// page to learn whether another page follows.
std::pair<QString, QStringList> pagedUnion(const QList<std::pair<QString, QStringList>>& branches,
                                           const char* alias, const char* idColumn,
                                           const std::optional<QueryCursorPosition>& cursor) {
    QStringList texts;
    QStringList values;
    for (const auto& [text, bound] : branches) {
        texts.append(text);
        values.append(bound);
    }
    const QString id = QString::fromLatin1(idColumn);
    QString sql = QStringLiteral("SELECT * FROM (") + texts.join(QStringLiteral(" UNION ALL ")) +
                  QStringLiteral(") ") + QString::fromLatin1(alias) + u' ';
    if (cursor) {
        sql += QStringLiteral("WHERE ") + keysetCondition("record_date", idColumn) + u' ';
        values.append(keysetValues(*cursor));
    }
    sql += QStringLiteral("ORDER BY record_date DESC, %1 DESC LIMIT ?").arg(id);
    return {sql, values};
}

// Up to one page of rows in order; the cursor points after the last kept row when another row
// followed it.
template <typename T, typename Project>
BoundedQueryPage<T> pageFromRows(sqlite::Connection& connection,
                                 const std::pair<QString, QStringList>& statement,
                                 const QString& fingerprint, const char* sortColumn,
                                 const char* idColumn, Project&& project) {
    QList<T> items;
    std::optional<QueryCursorPosition> last;
    int fetched = 0;
    forEachQueryRow(connection, statement.first, statement.second,
                    SqlPortfolioQueryRepository::pageSize + 1, [&](const NamedColumnRow& row) {
                        // The row after a full page only tells that another page follows.
                        if (++fetched > SqlPortfolioQueryRepository::pageSize) {
                            return;
                        }
                        items.append(project(row));
                        last = QueryCursorPosition{row.text(sortColumn), row.text(idColumn)};
                    });
    std::optional<domain::RepositoryQueryCursor> next;
    if (fetched > SqlPortfolioQueryRepository::pageSize) {
        next = last->encode(fingerprint);
    }
    return BoundedQueryPage<T>(std::move(items), std::move(next));
}

ContributionProjection contributionProjection(const NamedColumnRow& row) {
    const auto kind = row.kind<domain::RepositoryContributionKind>("contribution_kind");
    DomainId contributionId = row.id("contribution_id");
    DomainId sourceRecordId = row.id("source_record_id");
    DomainId propertyId = row.id("property_id");
    row.date("record_date");
    const std::int64_t amount = row.integer("amount_minor");
    QString currency = row.text("currency_code");
    for (const char* checked : {"basis_id", "provenance_kind", "review_state"}) {
        row.text(checked);
    }
    row.optionalId("allocation_id");
    const auto version = row.optionalInteger("allocation_version");
    row.integer("archived");
    return ContributionProjection{
        .kind = kind,
        .contributionId = std::move(contributionId),
        .sourceRecordId = std::move(sourceRecordId),
        .propertyId = std::move(propertyId),
        .amountMinor = amount,
        .currencyCode = std::move(currency),
        .allocationVersion = version ? std::optional(static_cast<int>(*version)) : std::nullopt,
    };
}

SourceRecordProjection sourceProjection(const NamedColumnRow& row) {
    if (const auto allocationIds = row.optionalText("allocation_ids");
        allocationIds && !allocationIds->isEmpty()) {
        // group_concat gives no order here (ordered aggregates need SQLite 3.44): the ids are
        // checked and ordered in code so that nothing depends on the SQLite version.
        QList<DomainId> ids;
        for (const QString& part : allocationIds->split(u',')) {
            ids.append(NamedColumnRow::parsedId(part));
        }
        std::sort(ids.begin(), ids.end());
    }
    const auto kind = row.kind<domain::RepositorySourceEntityKind>("record_kind");
    DomainId id = row.id("id");
    auto propertyId = row.optionalId("property_id");
    row.optionalId("category_id");
    LocalDate recordDate = row.date("record_date");
    const std::int64_t amount = row.integer("amount_minor");
    QString currency = row.text("currency_code");
    row.text("basis_id");
    QString provenance = row.text("provenance_kind");
    row.text("review_state");
    row.optionalText("quality_state");
    row.kind<domain::RepositorySharedCostState>("shared_state");
    row.text("target_kind");
    row.optionalId("target_id");
    const bool archived = row.integer("archived") != 0;
    return SourceRecordProjection{
        .kind = kind,
        .id = std::move(id),
        .propertyId = std::move(propertyId),
        .recordDate = std::move(recordDate),
        .amountMinor = amount,
        .currencyCode = std::move(currency),
        .provenanceKind = std::move(provenance),
        .archived = archived,
    };
}

// The event's projection, or nullopt when its metadata breaks its policy (then nothing of it
// leaves the repository). Metadata text that is no JSON at all is no JSON object either.
std::optional<AuditHistoryProjection> auditProjection(const NamedColumnRow& row) {
    const auto metadata = base::readJson(row.text("metadata_json").toUtf8());
    const AuditHistoryEventFacts facts{
        .actionKind = row.text("action_kind"),
        .actorKind = row.text("actor_kind"),
        .correlationId = row.text("correlation_id"),
        .entityType = row.text("entity_type"),
        .entityId = row.text("entity_id"),
    };
    if (!metadata || !auditHistoryMetadata(facts, *metadata)) {
        return std::nullopt;
    }
    row.id("id");
    row.id("portfolio_id");
    row.instant("occurred_at");
    return AuditHistoryProjection(NamedColumnRow::parsedId(facts.entityId),
                                  NamedColumnRow::parsedId(facts.correlationId));
}

}  // namespace

RepositoryQueryResult<BoundedQueryPage<ContributionProjection>>
SqlPortfolioQueryRepository::contributions(const SourceRecordQuery& query) const {
    return guardQuery<BoundedQueryPage<ContributionProjection>>([&] {
        sqlite::Connection& connection = database_->connection();
        const QStringList propertyIds = resolvePropertyIds(connection, query);
        const QString fingerprint = sourceFingerprint("contribution", query);
        const auto cursor = decodeCursor(query.page, fingerprint);
        const QString placeholders = portfolioQueryPlaceholders(propertyIds.size());
        const QStringList& ids = propertyIds;
        QList<std::pair<QString, QStringList>> branches;
        if (query.categoryIds.isEmpty()) {
            const auto where = incomeConditions(query, propertyIds);
            branches.append(
                {portfolioQueryBranch(
                     "SELECT 'directIncome' AS contribution_kind, i.id AS contribution_id, i.id "
                     "AS source_record_id, i.property_id, i.transaction_date AS record_date, "
                     "i.amount_minor, i.currency_code, 'recorded' AS basis_id, i.source_kind AS "
                     "provenance_kind, i.review_state, NULL AS allocation_id, NULL AS "
                     "allocation_version, (i.archived_at IS NOT NULL) AS archived FROM "
                     "income_transactions i WHERE ",
                     where),
                 where.values});
        }
        PortfolioQueryConditions direct;
        direct.add(QStringLiteral("e.portfolio_id = ?"), {query.portfolioId.text()});
        direct.add(QStringLiteral("e.target_kind = 'property'"));
        direct.add(QStringLiteral("e.target_ref_id IN (") + placeholders + u')', ids);
        direct.add(QStringLiteral("e.expense_date >= ?"), {query.period.start().text()});
        direct.add(QStringLiteral("e.expense_date < ?"), {query.period.endExclusive()->text()});
        appendExpenseFilters(direct, query);
        branches.append(
            {portfolioQueryBranch(
                 "SELECT 'directPropertyExpense' AS contribution_kind, e.id AS contribution_id, "
                 "e.id AS source_record_id, e.target_ref_id AS property_id, e.expense_date AS "
                 "record_date, e.original_amount_minor AS amount_minor, e.original_currency_code "
                 "AS currency_code, 'recorded' AS basis_id, e.source_kind AS provenance_kind, "
                 "e.review_state, NULL AS allocation_id, NULL AS allocation_version, "
                 "(e.archived_at IS NOT NULL) AS archived FROM expenses e WHERE ",
                 direct),
             direct.values});
        PortfolioQueryConditions allocated;
        allocated.add(QStringLiteral("a.portfolio_id = ?"), {query.portfolioId.text()});
        allocated.add(QStringLiteral("a.lifecycle_state = 'committed'"));
        allocated.add(QStringLiteral("a.property_id IN (") + placeholders + u')', ids);
        allocated.add(QStringLiteral("e.expense_date >= ?"), {query.period.start().text()});
        allocated.add(QStringLiteral("e.expense_date < ?"), {query.period.endExclusive()->text()});
        appendExpenseFilters(allocated, query);
        branches.append(
            {portfolioQueryBranch(
                 "SELECT 'stageAExpenseAllocation' AS contribution_kind, a.id AS contribution_id, "
                 "e.id AS source_record_id, a.property_id, e.expense_date AS record_date, "
                 "a.share_minor AS amount_minor, a.currency_code, a.method AS basis_id, "
                 "e.source_kind AS provenance_kind, e.review_state, a.id AS allocation_id, "
                 "a.allocation_version, (e.archived_at IS NOT NULL) AS archived FROM "
                 "expense_property_allocations a JOIN expenses e ON e.id = a.expense_id WHERE ",
                 allocated),
             allocated.values});
        return pageFromRows<ContributionProjection>(
            connection, pagedUnion(branches, "contributions", "contribution_id", cursor),
            fingerprint, "record_date", "contribution_id", contributionProjection);
    });
}

RepositoryQueryResult<BoundedQueryPage<SourceRecordProjection>>
SqlPortfolioQueryRepository::sourceRecords(const SourceRecordQuery& query) const {
    return guardQuery<BoundedQueryPage<SourceRecordProjection>>([&] {
        sqlite::Connection& connection = database_->connection();
        const QStringList propertyIds = resolvePropertyIds(connection, query);
        const QString fingerprint = sourceFingerprint("source", query);
        const auto cursor = decodeCursor(query.page, fingerprint);
        const QString placeholders = portfolioQueryPlaceholders(propertyIds.size());
        const QStringList& ids = propertyIds;
        QList<std::pair<QString, QStringList>> branches;
        if (query.categoryIds.isEmpty()) {
            const auto where = incomeConditions(query, propertyIds);
            branches.append(
                {portfolioQueryBranch(
                     "SELECT 'income' AS record_kind, i.id, i.property_id, NULL AS category_id, "
                     "i.transaction_date AS record_date, i.amount_minor, i.currency_code, "
                     "'recorded' AS basis_id, i.source_kind AS provenance_kind, i.review_state, "
                     "NULL AS quality_state, 'notShared' AS shared_state, 'property' AS "
                     "target_kind, i.property_id AS target_id, NULL AS allocation_ids, "
                     "(i.archived_at IS NOT NULL) AS archived FROM income_transactions i WHERE ",
                     where),
                 where.values});
        }
        PortfolioQueryConditions expenses;
        expenses.add(QStringLiteral("e.portfolio_id = ?"), {query.portfolioId.text()});
        expenses.add(QStringLiteral("e.expense_date >= ?"), {query.period.start().text()});
        expenses.add(QStringLiteral("e.expense_date < ?"), {query.period.endExclusive()->text()});
        QStringList alternatives{
            QStringLiteral("(e.target_kind = 'property' AND e.target_ref_id IN (") + placeholders +
                QStringLiteral("))"),
            QStringLiteral("EXISTS (SELECT 1 FROM expense_property_allocations a WHERE "
                           "a.expense_id = e.id AND a.lifecycle_state = 'committed' AND "
                           "a.property_id IN (") +
                placeholders + QStringLiteral("))")};
        if (query.includeNonPropertyTargets) {
            alternatives.append(QStringLiteral("e.target_kind <> 'property'"));
        }
        expenses.add(u'(' + alternatives.join(QStringLiteral(" OR ")) + u')', ids + ids);
        appendExpenseFilters(expenses, query);
        // One row per expense, however many of its allocations match.
        branches.append(
            {portfolioQueryBranch(
                 "SELECT 'expense' AS record_kind, e.id, CASE WHEN e.target_kind = 'property' "
                 "THEN e.target_ref_id ELSE NULL END AS property_id, e.category_id, "
                 "e.expense_date AS record_date, e.original_amount_minor AS amount_minor, "
                 "e.original_currency_code AS currency_code, 'recorded' AS basis_id, "
                 "e.source_kind AS provenance_kind, e.review_state, NULL AS quality_state, CASE "
                 "e.allocation_state WHEN 'notRequired' THEN 'notShared' WHEN 'retainedShared' "
                 "THEN 'retainedShared' WHEN 'required' THEN 'allocationRequired' ELSE "
                 "'allocated' END AS shared_state, e.target_kind, e.target_ref_id AS target_id, "
                 "(SELECT group_concat(a.id, ',') FROM expense_property_allocations a WHERE "
                 "a.expense_id = e.id AND a.lifecycle_state = 'committed') AS allocation_ids, "
                 "(e.archived_at IS NOT NULL) AS archived FROM expenses e WHERE ",
                 expenses),
             expenses.values});
        return pageFromRows<SourceRecordProjection>(
            connection, pagedUnion(branches, "records", "id", cursor), fingerprint, "record_date",
            "id", sourceProjection);
    });
}

RepositoryQueryResult<BoundedQueryPage<AuditHistoryProjection>>
SqlPortfolioQueryRepository::auditHistory(const DomainId& portfolioId,
                                          const BoundedQueryRequest& request) const {
    return guardQuery<BoundedQueryPage<AuditHistoryProjection>>([&] {
        const QString fingerprint = auditFingerprint(portfolioId);
        const auto cursor = decodeCursor(request, fingerprint);
        PortfolioQueryConditions where;
        where.add(QStringLiteral("portfolio_id = ?"), {portfolioId.text()});
        if (cursor) {
            where.add(keysetCondition("occurred_at", "id"), keysetValues(*cursor));
        }
        QList<AuditHistoryProjection> items;
        std::optional<QueryCursorPosition> last;
        int fetched = 0;
        int omitted = 0;
        // Stored text order: total and stable across pages.
        forEachQueryRow(database_->connection(),
                        QStringLiteral("SELECT * FROM audit_events WHERE ") + where.joined() +
                            QStringLiteral(" ORDER BY occurred_at DESC, id DESC LIMIT ?"),
                        where.values, pageSize + 1, [&](const NamedColumnRow& row) {
                            if (++fetched > pageSize) {
                                return;
                            }
                            // The cursor follows the stored rows, left-out ones included.
                            last = QueryCursorPosition{row.text("occurred_at"), row.text("id")};
                            if (auto projection = auditProjection(row)) {
                                items.append(std::move(*projection));
                            } else {
                                ++omitted;
                            }
                        });
        std::optional<domain::RepositoryQueryCursor> next;
        if (fetched > pageSize) {
            next = last->encode(fingerprint);
        }
        return BoundedQueryPage<AuditHistoryProjection>(std::move(items), std::move(next), omitted);
    });
}

}  // namespace corvel::data
