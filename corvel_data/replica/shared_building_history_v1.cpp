#include "corvel_data/replica/shared_building_history_v1.h"

#include "corvel_sync_protocol/canonical/content_digest.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <optional>

namespace corvel::data {

namespace {

using domain::BuildingLayout;
using domain::LocalDate;
using domain::SharedBuildingConfiguration;
using sync::CanonicalList;
using sync::CanonicalMap;
using sync::SyncFailure;

std::unexpected<SyncFailure> buildingHistoryFailure(const char* code) {
    return std::unexpected(SyncFailure{QString::fromLatin1(code)});
}

// The layouts as one compact JSON array: the form in which a later version must repeat them.
QByteArray buildingHistoryLayoutsText(const QList<BuildingLayout>& layouts, qsizetype count) {
    base::JsonArray array;
    for (qsizetype i = 0; i < count; ++i) {
        array.append(layouts[i].toJson());
    }
    return base::writeCompactJson(array);
}

// One enabled layout's period [from, to) (no end: open) and the listings it maps.
struct BuildingHistoryPeriod {
    LocalDate from;
    std::optional<LocalDate> to;
    QSet<domain::DomainId> properties;
};

QList<BuildingHistoryPeriod> buildingHistoryEnabledPeriods(
    const SharedBuildingConfiguration& configuration) {
    QList<BuildingHistoryPeriod> periods;
    const QList<BuildingLayout>& layouts = configuration.layouts();
    for (qsizetype i = 0; i < layouts.size(); ++i) {
        if (!layouts[i].enabled()) {
            continue;
        }
        BuildingHistoryPeriod period{layouts[i].effectiveFrom(), std::nullopt, {}};
        // The next layout ends this one's period whether it is enabled or not.
        if (i + 1 < layouts.size()) {
            period.to = layouts[i + 1].effectiveFrom();
        }
        for (const auto& mapping : layouts[i].mappings()) {
            period.properties.insert(mapping.propertyId());
        }
        periods.append(std::move(period));
    }
    return periods;
}

bool buildingHistoryOverlap(const BuildingHistoryPeriod& a, const BuildingHistoryPeriod& b) {
    const bool aStartsBeforeBEnds = !b.to || a.from < *b.to;
    const bool bStartsBeforeAEnds = !a.to || b.from < *a.to;
    return aStartsBeforeBEnds && bStartsBeforeAEnds;
}

}  // namespace

SharedBuildingHistoryV1::SharedBuildingHistoryV1(domain::DomainId portfolioId,
                                                 QList<SharedBuildingRevisionV1> revisions)
    : portfolioId_(std::move(portfolioId)), revisions_(std::move(revisions)) {}

std::expected<SharedBuildingHistoryV1, SyncFailure> SharedBuildingHistoryV1::create(
    domain::DomainId portfolioId, QList<SharedBuildingRevisionV1> revisions) {
    std::stable_sort(revisions.begin(), revisions.end(),
                     [](const SharedBuildingRevisionV1& a, const SharedBuildingRevisionV1& b) {
                         const QString& groupA = a.configuration().groupId().text();
                         const QString& groupB = b.configuration().groupId().text();
                         if (groupA != groupB) {
                             return groupA < groupB;
                         }
                         return a.configuration().version() < b.configuration().version();
                     });
    QSet<QString> operations;
    QHash<QString, QString> groupOfBuilding;
    // Latest configuration of each group, in group order.
    QList<const SharedBuildingConfiguration*> latest;
    for (const SharedBuildingRevisionV1& revision : revisions) {
        const SharedBuildingConfiguration& configuration = revision.configuration();
        const QString& group = configuration.groupId().text();
        const QString& building = configuration.buildingId().text();
        if (configuration.portfolioId() != portfolioId ||
            operations.contains(configuration.operationId().text())) {
            return buildingHistoryFailure("invalid_building_history_identity");
        }
        const SharedBuildingConfiguration* earlier =
            !latest.isEmpty() && latest.back()->groupId().text() == group ? latest.back() : nullptr;
        const int expectedVersion = earlier != nullptr ? earlier->version() + 1 : 1;
        if (configuration.version() != expectedVersion) {
            return buildingHistoryFailure("building_revision_requires_rebase");
        }
        if (earlier != nullptr) {
            // A new version may only append one layout.
            const QList<BuildingLayout>& layouts = configuration.layouts();
            if (configuration.buildingId() != earlier->buildingId() ||
                configuration.currency() != earlier->currency() ||
                buildingHistoryLayoutsText(earlier->layouts(), earlier->layouts().size()) !=
                    buildingHistoryLayoutsText(layouts, layouts.size() - 1)) {
                return buildingHistoryFailure("building_revision_requires_rebase");
            }
        }
        const auto owner = groupOfBuilding.constFind(building);
        if (owner != groupOfBuilding.cend() && *owner != group) {
            return buildingHistoryFailure("shared_building_identity_collision");
        }
        operations.insert(configuration.operationId().text());
        groupOfBuilding.insert(building, group);
        if (earlier != nullptr) {
            latest.back() = &configuration;
        } else {
            latest.append(&configuration);
        }
    }
    QList<QList<BuildingHistoryPeriod>> periods;
    for (const SharedBuildingConfiguration* configuration : latest) {
        periods.append(buildingHistoryEnabledPeriods(*configuration));
    }
    for (qsizetype first = 0; first < periods.size(); ++first) {
        for (qsizetype second = first + 1; second < periods.size(); ++second) {
            for (const BuildingHistoryPeriod& a : periods[first]) {
                for (const BuildingHistoryPeriod& b : periods[second]) {
                    if (buildingHistoryOverlap(a, b) && a.properties.intersects(b.properties)) {
                        return buildingHistoryFailure("building_property_interval_conflict");
                    }
                }
            }
        }
    }
    return SharedBuildingHistoryV1(std::move(portfolioId), std::move(revisions));
}

std::expected<CanonicalList, SyncFailure> SharedBuildingHistoryV1::changesSince(
    const SharedBuildingHistoryV1& previous) const {
    if (previous.portfolioId_ != portfolioId_) {
        return buildingHistoryFailure("wrong_building_portfolio");
    }
    QHash<QString, const SharedBuildingRevisionV1*> byKey;
    for (const SharedBuildingRevisionV1& revision : revisions_) {
        byKey.insert(revision.key(), &revision);
    }
    QSet<QString> previousKeys;
    for (const SharedBuildingRevisionV1& earlier : previous.revisions_) {
        const auto current = byKey.constFind(earlier.key());
        // Equal contents have equal digests; comparing the maps needs no size bound.
        if (current == byKey.cend() || (*current)->content() != earlier.content()) {
            return buildingHistoryFailure("building_revision_requires_rebase");
        }
        previousKeys.insert(earlier.key());
    }
    CanonicalList changes;
    for (const SharedBuildingRevisionV1& revision : revisions_) {
        if (!previousKeys.contains(revision.key())) {
            changes.append(revision.change());
        }
    }
    return changes;
}

std::expected<QString, SyncFailure> SharedBuildingHistoryV1::digest() const {
    CanonicalList values;
    for (const SharedBuildingRevisionV1& revision : revisions_) {
        values.append(revision.content());
    }
    auto digest = sync::contentDigest(
        u"shared_building_history",
        CanonicalMap{{"portfolio_id", portfolioId_.text()}, {"values", std::move(values)}});
    if (!digest) {
        return std::unexpected(SyncFailure{std::move(digest).error().code});
    }
    return std::move(*digest);
}

}  // namespace corvel::data
