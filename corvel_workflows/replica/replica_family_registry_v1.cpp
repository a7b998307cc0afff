#include "corvel_workflows/replica/replica_family_registry_v1.h"

#include "corvel_workflows/replica/replica_family_catalogue_v1.h"

#include <algorithm>
#include <stdexcept>

namespace corvel::workflows {

ReplicaFamilyRegistryV1::ReplicaFamilyRegistryV1(QList<ReplicaFamilyV1> families) {
    for (const auto& entry : replicaFamilyCatalogueV1()) {
        const auto count =
            std::count_if(families.cbegin(), families.cend(),
                          [&entry](const auto& f) { return f.name == entry.family; });
        if (count > 1) {
            throw std::invalid_argument("replica family registered twice");
        }
        if (count == 0) {
            continue;
        }
        auto family = std::find_if(families.cbegin(), families.cend(),
                                   [&entry](const auto& f) { return f.name == entry.family; });
        index_.insert(entry.family, families_.size());
        families_.append(*family);
        tables_.append(entry.tables);
    }
    if (families_.size() != families.size()) {
        throw std::invalid_argument("replica family outside the catalogue");
    }
}

const ReplicaFamilyV1* ReplicaFamilyRegistryV1::find(const QString& family) const {
    const auto found = index_.constFind(family);
    return found == index_.cend() ? nullptr : &families_.at(*found);
}

std::expected<const ReplicaFamilyV1*, sync::SyncFailure> ReplicaFamilyRegistryV1::require(
    const QString& family) const {
    if (const auto* found = find(family)) {
        return found;
    }
    return std::unexpected(unregistered(family));
}

std::expected<const ReplicaFamilyV1*, sync::SyncFailure> ReplicaFamilyRegistryV1::requireTable(
    const QString& table) const {
    const QString family = replicaFamilyOfTableV1(table);
    if (family.isEmpty()) {
        return std::unexpected(
            sync::SyncFailure{QStringLiteral("invalid_replica_content_identity")});
    }
    return require(family);
}

sync::SyncFailure ReplicaFamilyRegistryV1::unregistered(const QString& family) {
    return sync::SyncFailure{QStringLiteral("replica_family_unregistered:") + family};
}

}  // namespace corvel::workflows
