#include "corvel_data/replica/shared_metric_target_writer_v1.h"

#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/database/portfolio_persistence_gateway.h"
#include "corvel_data/sync_store/sql_rows.h"
#include "corvel_data/sync_store/store_failure.h"
#include "corvel_data/sync_store/sync_transaction.h"

#include <QHash>

#include <algorithm>

namespace corvel::data {

namespace {

using sync::CanonicalMap;
using sync::CanonicalValue;

// A stored row as a value map: "version" "1" and every column as stored, the two integers as
// decimal text. A value of another storage class becomes a boolean, which no rule accepts.
CanonicalMap metricTargetRowMap(const SqlRow& row) {
    CanonicalMap map{{"version", "1"}};
    for (qsizetype index = 0; index < row.columns.size(); ++index) {
        const QString& column = row.columns.at(index);
        const QVariant& value = row.values.at(index);
        const bool isInteger = column == u"value_numerator" || column == u"value_scale";
        if (value.isNull()) {
            map.insert(column, CanonicalValue());
        } else if (isInteger && value.typeId() == QMetaType::LongLong) {
            map.insert(column, QString::number(value.toLongLong()));
        } else if (!isInteger && value.typeId() == QMetaType::QString) {
            map.insert(column, value.toString());
        } else {
            map.insert(column, CanonicalValue(true));
        }
    }
    return map;
}

QVariant metricTargetArgument(const CanonicalMap& content, const char* key) {
    const CanonicalValue value = content.value(QLatin1String(key));
    return value.isNull() ? QVariant() : QVariant(*value.toString());
}

}  // namespace

std::expected<QList<SharedMetricTargetV1>, sync::SyncFailure> SharedMetricTargetWriterV1::capture(
    PortfolioPersistenceGateway& gateway, const domain::DomainId& portfolioId) {
    const QList<SqlRow> rows = selectRows(
        gateway.database().connection(),
        "SELECT id,portfolio_id,metric_id,scope_kind,target_id,value_numerator,value_scale,"
        "value_kind,currency_code,notes,source_kind,effective_from,effective_to,created_at,"
        "archived_at,dimension_kind,dimension_key FROM local_metric_targets WHERE portfolio_id=? "
        "ORDER BY id",
        {portfolioId.text()});
    QList<SharedMetricTargetV1> targets;
    targets.reserve(rows.size());
    for (const SqlRow& row : rows) {
        auto target = SharedMetricTargetV1::decode(metricTargetRowMap(row));
        if (!target) {
            return std::unexpected(std::move(target).error());
        }
        targets.append(std::move(*target));
    }
    return targets;
}

void SharedMetricTargetWriterV1::materialize(PortfolioPersistenceGateway& gateway,
                                             SyncTransaction& transaction,
                                             const domain::DomainId& portfolioId,
                                             const QList<SharedMetricTargetV1>& targets) {
    transaction.requireDatabase(gateway.database());
    QHash<QString, const SharedMetricTargetV1*> given;
    for (const SharedMetricTargetV1& target : targets) {
        const domain::LocalMetricTargetRecord::Fields& fields = target.record().fields();
        requireSync(fields.portfolioId == portfolioId, "wrong_metric_target_portfolio");
        requireSync(!given.contains(fields.id.text()), "duplicate_metric_target");
        given.insert(fields.id.text(), &target);
    }

    QHash<QString, QList<const SharedMetricTargetV1*>> series;
    for (const SharedMetricTargetV1& target : targets) {
        series[target.series()].append(&target);
    }
    for (QList<const SharedMetricTargetV1*>& group : series) {
        std::stable_sort(group.begin(), group.end(), [](const auto* left, const auto* right) {
            return left->record().fields().effectivePeriod.start() <
                   right->record().fields().effectivePeriod.start();
        });
        for (qsizetype index = 1; index < group.size(); ++index) {
            const domain::EffectiveDatePeriod& earlier =
                group.at(index - 1)->record().fields().effectivePeriod;
            const domain::EffectiveDatePeriod& later =
                group.at(index)->record().fields().effectivePeriod;
            requireSync(earlier.endExclusive() && !(later.start() < *earlier.endExclusive()),
                        "metric_target_interval_conflict");
        }
    }

    auto stored = capture(gateway, portfolioId);
    if (!stored) {
        throw std::move(stored).error();
    }
    QHash<QString, const SharedMetricTargetV1*> held;
    QList<std::pair<const SharedMetricTargetV1*, const SharedMetricTargetV1*>> updates;
    for (const SharedMetricTargetV1& before : *stored) {
        const QString id = before.record().fields().id.text();
        held.insert(id, &before);
        const SharedMetricTargetV1* after = given.value(id);
        requireSync(after != nullptr, "incomplete_metric_target_history");
        requireSync(after->identityDigest() == before.identityDigest(), "immutable_metric_target");
        const auto& endBefore = before.record().fields().effectivePeriod.endExclusive();
        requireSync(
            !endBefore || after->record().fields().effectivePeriod.endExclusive() == endBefore,
            "metric_target_history_requires_rebase");
        if (after->digest() != before.digest()) {
            updates.append(std::pair{&before, after});
        }
    }
    for (const auto& [before, after] : updates) {
        transaction.execute(
            QStringLiteral("UPDATE local_metric_targets SET effective_to=?,archived_at=? WHERE "
                           "id=? AND portfolio_id=?"),
            {metricTargetArgument(after->content(), "effective_to"),
             metricTargetArgument(after->content(), "archived_at"),
             after->record().fields().id.text(), portfolioId.text()});
    }
    for (const SharedMetricTargetV1& target : targets) {
        if (held.contains(target.record().fields().id.text())) {
            continue;
        }
        const CanonicalMap& content = target.content();
        const domain::LocalMetricTargetRecord::Fields& fields = target.record().fields();
        transaction.execute(
            QStringLiteral(
                "INSERT INTO local_metric_targets (id,portfolio_id,metric_id,scope_kind,target_id,"
                "value_numerator,value_scale,value_kind,currency_code,notes,source_kind,"
                "effective_from,effective_to,created_at,archived_at,dimension_kind,dimension_key) "
                "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
            {metricTargetArgument(content, "id"), metricTargetArgument(content, "portfolio_id"),
             metricTargetArgument(content, "metric_id"),
             metricTargetArgument(content, "scope_kind"),
             metricTargetArgument(content, "target_id"), qint64{fields.valueNumerator},
             qint64{fields.valueScale}, metricTargetArgument(content, "value_kind"),
             metricTargetArgument(content, "currency_code"), metricTargetArgument(content, "notes"),
             metricTargetArgument(content, "source_kind"),
             metricTargetArgument(content, "effective_from"),
             metricTargetArgument(content, "effective_to"),
             metricTargetArgument(content, "created_at"),
             metricTargetArgument(content, "archived_at"),
             metricTargetArgument(content, "dimension_kind"),
             metricTargetArgument(content, "dimension_key")});
    }
}

}  // namespace corvel::data
