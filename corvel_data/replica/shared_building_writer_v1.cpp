#include "corvel_data/replica/shared_building_writer_v1.h"

#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/database/portfolio_persistence_gateway.h"
#include "corvel_data/sync_store/sql_rows.h"
#include "corvel_data/sync_store/store_failure.h"
#include "corvel_data/sync_store/sync_transaction.h"

#include <QSet>

namespace corvel::data {

namespace {

using sync::CanonicalMap;
using sync::SyncFailure;

void buildingWriterChecks(SyncTransaction& transaction, const domain::DomainId& portfolioId,
                          const domain::SharedBuildingConfiguration& configuration) {
    const QString portfolio = portfolioId.text();
    const QString group = configuration.groupId().text();
    const QList<SqlRow> groups = transaction.select(
        QStringLiteral("SELECT portfolio_id FROM property_groups WHERE id=?"), {group});
    requireSync(groups.size() == 1 && groups.front().text(u"portfolio_id") == portfolio,
                "invalid_building_group");
    QStringList mapped;
    QStringList enabled;
    for (const domain::BuildingLayout& layout : configuration.layouts()) {
        for (const domain::BuildingPropertyMapping& mapping : layout.mappings()) {
            const QString& property = mapping.propertyId().text();
            if (!mapped.contains(property)) {
                mapped.append(property);
            }
            if (layout.enabled() && !enabled.contains(property)) {
                enabled.append(property);
            }
        }
    }
    for (const QString& property : mapped) {
        const QList<SqlRow> rows = transaction.select(
            QStringLiteral("SELECT portfolio_id,currency_code FROM properties WHERE id=?"),
            {property});
        requireSync(rows.size() == 1 && rows.front().text(u"portfolio_id") == portfolio &&
                        rows.front().text(u"currency_code") == configuration.currency(),
                    "invalid_building_property");
    }
    for (const QString& property : enabled) {
        // Any membership of the listing in the group counts, open or closed.
        const QList<SqlRow> rows = transaction.select(
            QStringLiteral("SELECT id FROM property_group_memberships WHERE portfolio_id=? AND "
                           "property_group_id=? AND property_id=? LIMIT 1"),
            {portfolio, group, property});
        requireSync(!rows.isEmpty(), "invalid_building_membership");
    }
    const QList<SqlRow> operations = transaction.select(
        QStringLiteral("SELECT operation_id FROM shared_building_versions WHERE operation_id=?"),
        {configuration.operationId().text()});
    requireSync(operations.isEmpty(), "building_operation_identity_collision");
}

}  // namespace

std::expected<SharedBuildingHistoryV1, SyncFailure> SharedBuildingWriterV1::capture(
    PortfolioPersistenceGateway& gateway, const domain::DomainId& portfolioId) {
    const QList<SqlRow> rows = selectRows(
        gateway.database().connection(),
        "SELECT portfolio_id,group_id,building_id,version,operation_id,payload_json FROM "
        "shared_building_versions WHERE portfolio_id=? ORDER BY group_id,version",
        {portfolioId.text()});
    QList<SharedBuildingRevisionV1> revisions;
    for (const SqlRow& row : rows) {
        auto revision = SharedBuildingRevisionV1::decode(CanonicalMap{
            {"codec_version", "1"},
            {"portfolio_id", row.text(u"portfolio_id")},
            {"group_id", row.text(u"group_id")},
            {"building_id", row.text(u"building_id")},
            {"version", QString::number(row.value(u"version").toLongLong())},
            {"operation_id", row.text(u"operation_id")},
            {"payload_json", row.text(u"payload_json")},
        });
        if (!revision) {
            return std::unexpected(std::move(revision).error());
        }
        revisions.append(std::move(*revision));
    }
    return SharedBuildingHistoryV1::create(portfolioId, std::move(revisions));
}

void SharedBuildingWriterV1::materialize(PortfolioPersistenceGateway& gateway,
                                         SyncTransaction& transaction,
                                         const domain::DomainId& portfolioId,
                                         const SharedBuildingHistoryV1& history) {
    transaction.requireDatabase(gateway.database());
    requireSync(history.portfolioId() == portfolioId, "wrong_building_portfolio");
    auto stored = capture(gateway, portfolioId);
    if (!stored) {
        throw std::move(stored).error();
    }
    // Only the checks: every stored version must be in the replica unchanged.
    if (auto checked = history.changesSince(*stored); !checked) {
        throw std::move(checked).error();
    }
    QSet<QString> storedKeys;
    for (const SharedBuildingRevisionV1& revision : stored->revisions()) {
        storedKeys.insert(revision.key());
    }
    QList<const SharedBuildingRevisionV1*> added;
    for (const SharedBuildingRevisionV1& revision : history.revisions()) {
        if (!storedKeys.contains(revision.key())) {
            added.append(&revision);
        }
    }
    for (const SharedBuildingRevisionV1* revision : added) {
        buildingWriterChecks(transaction, portfolioId, revision->configuration());
    }
    for (const SharedBuildingRevisionV1* revision : added) {
        const domain::SharedBuildingConfiguration& configuration = revision->configuration();
        transaction.execute(
            QStringLiteral("INSERT INTO shared_building_versions (portfolio_id,group_id,"
                           "building_id,version,operation_id,payload_json) VALUES "
                           "(?,?,?,?,?,?)"),
            {portfolioId.text(), configuration.groupId().text(), configuration.buildingId().text(),
             static_cast<qint64>(configuration.version()), configuration.operationId().text(),
             revision->payloadJson()});
    }
}

}  // namespace corvel::data
