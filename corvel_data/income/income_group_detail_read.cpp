#include "corvel_data/income/income_group_detail_read.h"

#include "corvel_base/json/json.h"
#include "corvel_base/text/enum_text.h"
#include "corvel_data/income/income_repository_support.h"
#include "corvel_data/income/income_row_mappers.h"
#include "corvel_data/persistence/canonical_instant.h"
#include "corvel_data/sqlite/connection.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace corvel::data::income_repository {

using domain::DomainId;
using domain::IncomeAdjustmentBundleRecord;
using domain::IncomeAdjustmentNightlyValueRecord;
using domain::IncomeGroupDetailRecord;
using domain::IncomeLinkedImpact;
using domain::IncomeSanitizedAuditEvent;
using domain::IncomeTransactionRecord;
using domain::StayRecord;

namespace {

// "?, ?, ?" for an IN list of `count` ids.
QByteArray detailPlaceholders(qsizetype count) {
    QByteArray list;
    for (qsizetype i = 0; i < count; ++i) {
        list += i == 0 ? "?" : ", ?";
    }
    return list;
}

// The query's `id` column for the leading arguments and then the id list; `sql` holds "%1"
// where the placeholders of the id list go.
QList<QString> detailQueryIds(sqlite::Connection& connection, QByteArray sql,
                              const QList<QString>& leading, const QList<QString>& ids) {
    sql.replace("%1", detailPlaceholders(ids.size()));
    // Uncached: the text changes with the number of ids.
    sqlite::Statement statement = need(connection.prepare(sql));
    int index = 1;
    for (const QString& value : leading) {
        statement.bind(index++, value);
    }
    for (const QString& value : ids) {
        statement.bind(index++, value);
    }
    QList<QString> found;
    need(statement.forEach(
        [&found](const sqlite::Statement& row) { found.append(row.columnText(0)); }));
    return found;
}

void detailAddImpact(QList<IncomeLinkedImpact>& impacts, const char* relation, QList<QString> ids) {
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    if (!ids.isEmpty()) {
        impacts.append(IncomeLinkedImpact{QString::fromLatin1(relation), std::move(ids)});
    }
}

QList<IncomeLinkedImpact> detailLinkedImpacts(
    sqlite::Connection& connection, const QList<IncomeAdjustmentBundleRecord>& adjustments,
    const QList<IncomeTransactionRecord>& incomes, const DomainId& portfolioId,
    const QList<QString>& memberIds, const std::optional<StayRecord>& stay) {
    QList<IncomeLinkedImpact> impacts;
    QList<QString> adjustmentIds;
    for (const IncomeAdjustmentBundleRecord& bundle : adjustments) {
        adjustmentIds.append(bundle.adjustment().id.text());
    }
    detailAddImpact(impacts, "adjustment", adjustmentIds);
    QList<QString> originals;
    QList<QString> duplicatedFrom;
    for (const IncomeTransactionRecord& income : incomes) {
        if (income.adjustsTransactionId) {
            originals.append(income.adjustsTransactionId->text());
        }
        if (income.duplicatedFromTransactionId) {
            duplicatedFrom.append(income.duplicatedFromTransactionId->text());
        }
    }
    detailAddImpact(impacts, "adjusts_original", originals);
    detailAddImpact(impacts, "duplicated_from", duplicatedFrom);
    const QString portfolio = portfolioId.text();
    if (!memberIds.isEmpty()) {
        detailAddImpact(impacts, "document_link",
                        detailQueryIds(connection,
                                       "SELECT id FROM document_record_links WHERE portfolio_id "
                                       "= ? AND record_kind = 'income' AND record_id IN (%1)",
                                       {portfolio}, memberIds));
        detailAddImpact(
            impacts, "income_import_link",
            detailQueryIds(connection,
                           "SELECT id FROM import_record_links WHERE portfolio_id = ? AND "
                           "record_kind = 'income' AND record_id IN (%1) AND rolled_back_at IS "
                           "NULL",
                           {portfolio}, memberIds));
        // A review belongs to a portfolio through its tax year: reviews of another portfolio
        // that name the same record id must not count.
        detailAddImpact(
            impacts, "tax_review",
            detailQueryIds(connection,
                           "SELECT r.id FROM tax_allocation_reviews r JOIN tax_year_records t ON "
                           "t.id = r.tax_year_record_id WHERE t.portfolio_id = ? AND "
                           "r.record_kind_id = 'income' AND r.record_id IN (%1) AND "
                           "r.archived_at IS NULL",
                           {portfolio}, memberIds));
    }
    if (stay) {
        const QString stayId = stay->id.text();
        detailAddImpact(impacts, "stay_import_link",
                        detailQueryIds(connection,
                                       "SELECT id FROM import_record_links WHERE portfolio_id = "
                                       "? AND record_kind = 'stay' AND record_id = ? AND "
                                       "rolled_back_at IS NULL",
                                       {portfolio, stayId}, {}));
        detailAddImpact(impacts, "rental_use_result",
                        detailQueryIds(connection,
                                       "SELECT DISTINCT result_id AS id FROM "
                                       "rental_use_result_source_stays WHERE portfolio_id = ? "
                                       "AND stay_id = ?",
                                       {portfolio, stayId}, {}));
    }
    std::sort(impacts.begin(), impacts.end(),
              [](const IncomeLinkedImpact& a, const IncomeLinkedImpact& b) {
                  return a.relation < b.relation;
              });
    return impacts;
}

// The "operation" of an event's metadata. Events also arrive from peers, so metadata that is
// not an object, or an operation that is not text, reads as a plain record change rather than
// failing every read of the group.
QString detailAuditOperation(const QByteArray& metadataJson) {
    const QString fallback = QStringLiteral("record_change");
    const auto metadata = base::readJson(metadataJson);
    if (!metadata) {
        return fallback;
    }
    const base::JsonObject* object = metadata->toObject();
    if (object == nullptr) {
        return fallback;
    }
    const base::JsonValue* operation = object->find(QStringLiteral("operation"));
    if (operation == nullptr || operation->toString() == nullptr) {
        return fallback;
    }
    return *operation->toString();
}

DomainId detailParsedId(const QString& text) {
    auto id = DomainId::tryParse(text);
    if (!id) {
        raiseInternal("income_group_audit_event_id");
    }
    return *id;
}

QList<IncomeSanitizedAuditEvent> detailAuditEvents(sqlite::Connection& connection,
                                                   const DomainId& portfolioId,
                                                   const DomainId& groupId,
                                                   const QList<QString>& memberIds) {
    QList<QString> ids{groupId.text()};
    ids.append(memberIds);
    QByteArray sql =
        "SELECT id, action_kind, entity_type, entity_id, correlation_id, occurred_at, "
        "metadata_json FROM audit_events WHERE portfolio_id = ? AND entity_id IN (%1)";
    sql.replace("%1", detailPlaceholders(ids.size()));
    sqlite::Statement statement = need(connection.prepare(sql));
    statement.bind(1, portfolioId.text());
    int index = 2;
    for (const QString& id : ids) {
        statement.bind(index++, id);
    }
    std::vector<IncomeSanitizedAuditEvent> events;
    need(statement.forEach([&events](const sqlite::Statement& row) {
        auto occurredAt = domain::Instant::parse(row.columnText(5));
        if (!occurredAt) {
            raiseInternal("income_group_audit_event_instant");
        }
        events.push_back(IncomeSanitizedAuditEvent{
            .id = detailParsedId(row.columnText(0)),
            .actionKind = row.columnText(1),
            .operation = detailAuditOperation(row.columnUtf8(6)),
            .entityType = row.columnText(2),
            .entityId = detailParsedId(row.columnText(3)),
            .correlationId = detailParsedId(row.columnText(4)),
            .occurredAt = *occurredAt,
        });
    }));
    // Newest first by the instant itself: stored texts of different precision (".123Z" and
    // ".123456Z") do not sort as their instants do.
    std::vector<std::size_t> order(events.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::sort(order.begin(), order.end(), [&events](std::size_t a, std::size_t b) {
        if (events[a].occurredAt != events[b].occurredAt) {
            return events[a].occurredAt > events[b].occurredAt;
        }
        return events[a].id > events[b].id;
    });
    std::vector<IncomeSanitizedAuditEvent> sorted;
    sorted.reserve(events.size());
    for (std::size_t index : order) {
        sorted.push_back(events[index]);
    }
    return listOf(sorted);
}

base::JsonValue detailOptionalInstant(const std::optional<domain::Instant>& instant) {
    return instant ? base::JsonValue(canonicalInstant(*instant)) : base::JsonValue();
}

base::JsonArray detailIdArray(const QList<QString>& ids) {
    base::JsonArray array;
    for (const QString& id : ids) {
        array.append(id);
    }
    return array;
}

}  // namespace

IncomeAdjustmentBundleRecord adjustmentBundle(sqlite::Connection& connection,
                                              const IncomeTransactionRecord& original,
                                              const IncomeTransactionRecord& adjustment,
                                              bool replayed) {
    auto statement = need(connection.query(
        "SELECT * FROM income_adjustment_nightly_values WHERE adjustment_transaction_id = ? "
        "ORDER BY local_date, id",
        adjustment.id.text()));
    std::vector<IncomeAdjustmentNightlyValueRecord> nights;
    need(statement.forEach([&nights](const sqlite::Statement& row) {
        nights.push_back(mapped(adjustmentNightlyFromQuery(currentResultRow(row))));
    }));
    auto bundle = IncomeAdjustmentBundleRecord::create(original, adjustment, listOf(nights),
                                                       adjustment.auditCorrelationId, replayed);
    if (!adjustment.auditCorrelationId || !bundle) {
        raiseCorrupt("adjustment_audit_correlation_missing");
    }
    return std::move(*bundle);
}

std::optional<IncomeGroupDetailRecord> incomeGroupDetail(sqlite::Connection& connection,
                                                         const DomainId& portfolioId,
                                                         const DomainId& groupId) {
    const QList<IncomeTransactionRecord> groupIncomes =
        incomeForGroup(connection, portfolioId, groupId);
    static const QByteArray staySql =
        stayProjection() + "WHERE x.portfolio_id = ? AND x.manual_entry_group_id = ?";
    auto stayStatement = need(connection.query(staySql, portfolioId.text(), groupId.text()));
    const QList<StayRecord> groupStays = stays(stayStatement);
    if (groupStays.size() > 1) {
        raiseCorrupt("income_group_stay_cardinality");
    }
    std::optional<StayRecord> stay =
        groupStays.isEmpty() ? std::nullopt : std::optional<StayRecord>(groupStays.first());
    if (groupIncomes.isEmpty() && !stay) {
        return std::nullopt;
    }
    QList<domain::StayNightlyValueRecord> nightly;
    if (stay) {
        nightly = bundleFor(connection, *stay).nightlyValues;
    }
    static const QByteArray adjustmentSql =
        incomeProjection() +
        "WHERE x.adjusts_transaction_id = ? AND i.portfolio_id = ? ORDER BY i.transaction_date, "
        "i.id";
    std::vector<IncomeAdjustmentBundleRecord> adjustments;
    for (const IncomeTransactionRecord& income : groupIncomes) {
        if (income.entryKind != domain::IncomeEntryKind::standard) {
            continue;
        }
        auto statement =
            need(connection.query(adjustmentSql, income.id.text(), portfolioId.text()));
        for (const IncomeTransactionRecord& adjustment : incomes(statement)) {
            adjustments.push_back(adjustmentBundle(connection, income, adjustment, false));
        }
    }
    QList<QString> memberIds;
    auto addMember = [&memberIds](const DomainId& id) {
        if (!memberIds.contains(id.text())) {
            memberIds.append(id.text());
        }
    };
    for (const IncomeTransactionRecord& income : groupIncomes) {
        addMember(income.id);
    }
    for (const IncomeAdjustmentBundleRecord& bundle : adjustments) {
        addMember(bundle.adjustment().id);
    }
    if (stay) {
        addMember(stay->id);
    }
    const QList<IncomeAdjustmentBundleRecord> adjustmentList = listOf(adjustments);
    QList<IncomeLinkedImpact> impacts =
        detailLinkedImpacts(connection, adjustmentList, groupIncomes, portfolioId, memberIds, stay);
    QList<IncomeSanitizedAuditEvent> audit =
        detailAuditEvents(connection, portfolioId, groupId, memberIds);
    return IncomeGroupDetailRecord::create(groupId, portfolioId, std::move(stay),
                                           std::move(nightly), groupIncomes, adjustmentList,
                                           std::move(impacts), std::move(audit));
}

QString incomeSourceRevision(const IncomeGroupDetailRecord& detail) {
    base::JsonValue stay;
    if (const auto& record = detail.stay()) {
        stay = base::JsonObject{
            {QStringLiteral("id"), record->id.text()},
            {QStringLiteral("revision"), record->authorityRevision},
            {QStringLiteral("updated_at"), canonicalInstant(record->updatedAt)},
            {QStringLiteral("archived_at"), detailOptionalInstant(record->archivedAt)},
            {QStringLiteral("nightly_state"), base::enumText(record->nightlyBreakdownState)},
            {QStringLiteral("nightly_version"), record->activeNightlyVersion
                                                    ? base::JsonValue(*record->activeNightlyVersion)
                                                    : base::JsonValue()},
        };
    }
    base::JsonArray incomes;
    for (const IncomeTransactionRecord& income : detail.transactions()) {
        incomes.append(base::JsonObject{
            {QStringLiteral("id"), income.id.text()},
            {QStringLiteral("revision"), income.revision},
            {QStringLiteral("updated_at"), canonicalInstant(income.updatedAt)},
            {QStringLiteral("archived_at"), detailOptionalInstant(income.archivedAt)},
        });
    }
    base::JsonArray links;
    for (const IncomeLinkedImpact& impact : detail.linkedImpacts()) {
        links.append(base::JsonObject{{QStringLiteral("relation"), impact.relation},
                                      {QStringLiteral("ids"), detailIdArray(impact.ids)}});
    }
    return hashJson(base::JsonObject{
        {QStringLiteral("group"), detail.groupId().text()},
        {QStringLiteral("revision"), detail.revision()},
        {QStringLiteral("archived"), detail.archived()},
        {QStringLiteral("stay"), std::move(stay)},
        {QStringLiteral("income"), std::move(incomes)},
        {QStringLiteral("links"), std::move(links)},
    });
}

}  // namespace corvel::data::income_repository
