#include "corvel_data/replica/shared_expense_category_writer_v1.h"
#include "corvel_workflows/replica/replica_families_v1.h"

#include <QHash>
#include <QSet>

namespace corvel::workflows {

namespace {

using CategoryListV1 = QList<data::SharedExpenseCategoryV1>;

ReplicaResultV1<sync::CanonicalList> categoryFirstChanges(
    const data::SharedExpenseCategoryV1& category) {
    return category.changesSince(std::nullopt);
}

}  // namespace

ReplicaFamilyV1 categoryReplicaFamilyV1() {
    ReplicaFamilyV1 family;
    family.name = QStringLiteral("categories");
    family.capture =
        [](data::PortfolioPersistenceGateway& gateway,
           const domain::DomainId& portfolio) -> ReplicaResultV1<ReplicaFamilyValueV1> {
        auto captured = data::SharedExpenseCategoryWriterV1::capture(gateway, portfolio);
        if (!captured) {
            return std::unexpected(captured.error());
        }
        return ReplicaFamilyValueV1::of(std::move(*captured));
    };
    family.currentChanges =
        [](const ReplicaFamilyValueV1& value) -> ReplicaResultV1<sync::CanonicalList> {
        sync::CanonicalList all;
        for (const auto& category : value.as<CategoryListV1>()) {
            auto changes = categoryFirstChanges(category);
            if (!changes) {
                return std::unexpected(changes.error());
            }
            all.append(*changes);
        }
        return all;
    };
    family.referenceRecords =
        [](const ReplicaFamilyValueV1& value) -> ReplicaResultV1<QList<ReplicaReferenceRecordV1>> {
        QList<ReplicaReferenceRecordV1> records;
        for (const auto& category : value.as<CategoryListV1>()) {
            auto changes = categoryFirstChanges(category);
            if (!changes) {
                return std::unexpected(changes.error());
            }
            auto record =
                replicaReferenceRecordV1(*changes->front().toObject(), category.content());
            if (!record) {
                return std::unexpected(record.error());
            }
            records.append(std::move(*record));
        }
        return records;
    };
    family.decode =
        [](const domain::DomainId& portfolio,
           const sync::CanonicalList& changes) -> ReplicaResultV1<ReplicaFamilyValueV1> {
        auto groups = replicaRecordGroupsV1(changes);
        if (!groups) {
            return std::unexpected(groups.error());
        }
        CategoryListV1 categories;
        for (const auto& group : *groups) {
            auto category = data::SharedExpenseCategoryV1::apply(std::nullopt, group);
            if (!category) {
                return std::unexpected(category.error());
            }
            if (auto same = replicaSamePortfolioV1(category->portfolioId(), portfolio); !same) {
                return std::unexpected(same.error());
            }
            categories.append(std::move(*category));
        }
        return ReplicaFamilyValueV1::of(std::move(categories));
    };
    // Categories are never removed: a previous category missing now is history left out.
    family.changesSince = [](const ReplicaFamilyValueV1& current,
                             const ReplicaFamilyValueV1& previous,
                             bool) -> ReplicaResultV1<sync::CanonicalList> {
        QHash<QString, const data::SharedExpenseCategoryV1*> before;
        for (const auto& category : previous.as<CategoryListV1>()) {
            before.insert(category.id().text(), &category);
        }
        QSet<QString> now;
        for (const auto& category : current.as<CategoryListV1>()) {
            now.insert(category.id().text());
        }
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (!now.contains(it.key())) {
                return std::unexpected(
                    sync::SyncFailure{QStringLiteral("replica_category_history_omitted")});
            }
        }
        sync::CanonicalList changes;
        for (const auto& category : current.as<CategoryListV1>()) {
            const auto* earlier = before.value(category.id().text());
            auto changed =
                category.changesSince(earlier == nullptr ? std::nullopt : std::optional(*earlier));
            if (!changed) {
                return std::unexpected(changed.error());
            }
            changes.append(*changed);
        }
        return changes;
    };
    family.materialize = [](data::PortfolioPersistenceGateway& gateway,
                            data::SyncTransaction& transaction, const domain::DomainId& portfolio,
                            const ReplicaFamilyValueV1& value, const ReplicaFamilyValueV1&,
                            const std::function<void()>& dependents) {
        data::SharedExpenseCategoryWriterV1::materialize(gateway, transaction, portfolio,
                                                         value.as<CategoryListV1>());
        dependents();
    };
    return family;
}

}  // namespace corvel::workflows
