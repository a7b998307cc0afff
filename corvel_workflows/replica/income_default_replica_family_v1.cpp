#include "corvel_data/replica/shared_income_defaults_writer_v1.h"
#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/ops/unit_key.h"
#include "corvel_workflows/replica/replica_families_v1.h"

#include <QHash>

namespace corvel::workflows {

ReplicaFamilyV1 incomeDefaultReplicaFamilyV1() {
    using Defaults = QList<data::SharedIncomeDefaultV1>;
    ReplicaFamilyV1 family;
    family.name = QStringLiteral("incomeDefaults");
    family.capture =
        [](data::PortfolioPersistenceGateway& gateway,
           const domain::DomainId& portfolio) -> ReplicaResultV1<ReplicaFamilyValueV1> {
        auto captured = data::SharedIncomeDefaultsWriterV1::capture(gateway, portfolio);
        if (!captured) {
            return std::unexpected(captured.error());
        }
        return ReplicaFamilyValueV1::of(std::move(*captured));
    };
    family.currentChanges =
        [](const ReplicaFamilyValueV1& value) -> ReplicaResultV1<sync::CanonicalList> {
        return replicaValueChangesV1(value.as<Defaults>());
    };
    family.referenceRecords = [](const ReplicaFamilyValueV1& value) {
        return replicaValueRecordsV1(value.as<Defaults>());
    };
    family.decode =
        [](const domain::DomainId& portfolio,
           const sync::CanonicalList& changes) -> ReplicaResultV1<ReplicaFamilyValueV1> {
        auto defaults = replicaDecodeEachV1<data::SharedIncomeDefaultV1>(
            changes, &data::SharedIncomeDefaultV1::decodeChange);
        if (!defaults) {
            return std::unexpected(defaults.error());
        }
        for (const auto& value : *defaults) {
            if (auto same = replicaSamePortfolioV1(value.portfolioId(), portfolio); !same) {
                return std::unexpected(same.error());
            }
        }
        return ReplicaFamilyValueV1::of(std::move(*defaults));
    };
    // Defaults are keyed by the unit key of their change: one missing now becomes a deletion,
    // one new or with other content its change.
    family.changesSince = [](const ReplicaFamilyValueV1& current,
                             const ReplicaFamilyValueV1& previous,
                             bool) -> ReplicaResultV1<sync::CanonicalList> {
        auto keyed = [](const Defaults& defaults)
            -> ReplicaResultV1<QList<std::pair<QString, const data::SharedIncomeDefaultV1*>>> {
            QList<std::pair<QString, const data::SharedIncomeDefaultV1*>> list;
            for (const auto& value : defaults) {
                auto unit = sync::changeUnitKey(value.change());
                if (!unit) {
                    return std::unexpected(sync::SyncFailure{unit.error().code});
                }
                list.append({*unit, &value});
            }
            return list;
        };
        auto digest = [](const data::SharedIncomeDefaultV1& value) {
            return sync::contentDigest(u"income_default", value.content());
        };
        const auto now = keyed(current.as<Defaults>());
        const auto before = keyed(previous.as<Defaults>());
        if (!now || !before) {
            return std::unexpected(!now ? now.error() : before.error());
        }
        QHash<QString, const data::SharedIncomeDefaultV1*> nowByKey;
        QHash<QString, const data::SharedIncomeDefaultV1*> beforeByKey;
        for (const auto& [key, value] : *now) {
            nowByKey.insert(key, value);
        }
        for (const auto& [key, value] : *before) {
            beforeByKey.insert(key, value);
        }
        sync::CanonicalList changes;
        for (const auto& [key, value] : *before) {
            if (!nowByKey.contains(key)) {
                sync::CanonicalMap deleted = value->change();
                deleted.insert(QStringLiteral("action"), QStringLiteral("delete"));
                deleted.insert(QStringLiteral("value"), sync::CanonicalValue());
                changes.append(deleted);
            }
        }
        for (const auto& [key, value] : *now) {
            const auto* earlier = beforeByKey.value(key);
            auto mine = digest(*value);
            if (!mine) {
                return std::unexpected(sync::SyncFailure{mine.error().code});
            }
            if (earlier != nullptr) {
                auto theirs = digest(*earlier);
                if (!theirs) {
                    return std::unexpected(sync::SyncFailure{theirs.error().code});
                }
                if (*theirs == *mine) {
                    continue;
                }
            }
            changes.append(value->change());
        }
        return changes;
    };
    // Removals are the defaults the target no longer holds, as the earlier replica knew them;
    // a stored default neither listed nor removed is refused rather than deleted.
    family.materialize = [](data::PortfolioPersistenceGateway& gateway,
                            data::SyncTransaction& transaction, const domain::DomainId& portfolio,
                            const ReplicaFamilyValueV1& value, const ReplicaFamilyValueV1& removals,
                            const std::function<void()>& dependents) {
        data::SharedIncomeDefaultsWriterV1::materializeFamily(
            gateway, transaction, portfolio, value.as<Defaults>(),
            removals.empty() ? QList<data::IncomeDefaultRemovalV1>{}
                             : removals.as<QList<data::IncomeDefaultRemovalV1>>());
        dependents();
    };
    return family;
}

}  // namespace corvel::workflows
