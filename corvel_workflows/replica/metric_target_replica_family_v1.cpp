#include "corvel_data/replica/shared_metric_target_writer_v1.h"
#include "corvel_workflows/replica/replica_families_v1.h"

#include <QHash>

namespace corvel::workflows {

namespace {

using MetricTargetListV1 = QList<data::SharedMetricTargetV1>;

}  // namespace

ReplicaFamilyV1 metricTargetReplicaFamilyV1() {
    ReplicaFamilyV1 family;
    family.name = QStringLiteral("targets");
    family.capture =
        [](data::PortfolioPersistenceGateway& gateway,
           const domain::DomainId& portfolio) -> ReplicaResultV1<ReplicaFamilyValueV1> {
        auto captured = data::SharedMetricTargetWriterV1::capture(gateway, portfolio);
        if (!captured) {
            return std::unexpected(captured.error());
        }
        return ReplicaFamilyValueV1::of(std::move(*captured));
    };
    family.currentChanges =
        [](const ReplicaFamilyValueV1& value) -> ReplicaResultV1<sync::CanonicalList> {
        return replicaValueChangesV1(value.as<MetricTargetListV1>());
    };
    family.referenceRecords = [](const ReplicaFamilyValueV1& value) {
        return replicaValueRecordsV1(value.as<MetricTargetListV1>());
    };
    family.decode =
        [](const domain::DomainId& portfolio,
           const sync::CanonicalList& changes) -> ReplicaResultV1<ReplicaFamilyValueV1> {
        auto targets = replicaDecodeEachV1<data::SharedMetricTargetV1>(
            changes, &data::SharedMetricTargetV1::decodeChange);
        if (!targets) {
            return std::unexpected(targets.error());
        }
        for (const auto& target : *targets) {
            if (auto same = replicaSamePortfolioV1(target.record().fields().portfolioId, portfolio);
                !same) {
                return std::unexpected(same.error());
            }
        }
        return ReplicaFamilyValueV1::of(std::move(*targets));
    };
    // Targets are never removed and keep what made them: only the end date and the archive
    // instant may move. A new target, or one whose content changed, gives its change.
    family.changesSince = [](const ReplicaFamilyValueV1& current,
                             const ReplicaFamilyValueV1& previous,
                             bool) -> ReplicaResultV1<sync::CanonicalList> {
        QHash<QString, const data::SharedMetricTargetV1*> now;
        for (const auto& target : current.as<MetricTargetListV1>()) {
            now.insert(target.record().fields().id.text(), &target);
        }
        QHash<QString, const data::SharedMetricTargetV1*> before;
        for (const auto& target : previous.as<MetricTargetListV1>()) {
            const auto* kept = now.value(target.record().fields().id.text());
            if (kept == nullptr || kept->identityDigest() != target.identityDigest()) {
                return std::unexpected(
                    sync::SyncFailure{QStringLiteral("replica_target_history_changed")});
            }
            before.insert(target.record().fields().id.text(), &target);
        }
        sync::CanonicalList changes;
        for (const auto& target : current.as<MetricTargetListV1>()) {
            const auto* earlier = before.value(target.record().fields().id.text());
            if (earlier == nullptr || earlier->digest() != target.digest()) {
                changes.append(target.change());
            }
        }
        return changes;
    };
    family.materialize = [](data::PortfolioPersistenceGateway& gateway,
                            data::SyncTransaction& transaction, const domain::DomainId& portfolio,
                            const ReplicaFamilyValueV1& value, const ReplicaFamilyValueV1&,
                            const std::function<void()>& dependents) {
        data::SharedMetricTargetWriterV1::materialize(gateway, transaction, portfolio,
                                                      value.as<MetricTargetListV1>());
        dependents();
    };
    return family;
}

}  // namespace corvel::workflows
