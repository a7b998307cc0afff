#pragma once

#include "corvel_data/replica/shared_workspace_v1.h"
#include "corvel_data/tests/replica/building_revisions.h"

#include <QString>

#include <stdexcept>

namespace corvel::data::testing {

inline QString workspaceId(int n) {
    return QStringLiteral("01890a5d-ac96-774b-9cce-b302099a9%1").arg(n, 3, 10, QLatin1Char('0'));
}

template <class T>
T workspaceValue(std::expected<T, sync::SyncFailure> result, const char* what) {
    if (!result) {
        throw std::runtime_error(std::string(what) + ": " + result.error().code.toStdString());
    }
    return std::move(*result);
}

// The values of one portfolio's workspace family, built from their content maps. Listing 1 is
// archived and a member of group 10 first closed then open; listing 2 was a member of group 10
// for a day; group 11 has metadata and no members. Group 10 has a two-version building whose
// enabled layouts map listing 2 (a closed membership is enough) and whose disabled one maps
// listing 1.
class WorkspaceWorld {
public:
    WorkspaceWorld(QString portfolio, QString created) : portfolio_(portfolio), created_(created) {}

    const QString& portfolioId() const { return portfolio_; }

    sync::CanonicalMap portfolioContent() const {
        return {{"version", "1"},
                {"id", portfolio_},
                {"display_name", "Lake houses"},
                {"created_at", created_},
                {"updated_at", created_},
                {"archived_at", sync::CanonicalValue()}};
    }
    sync::CanonicalMap settingsContent() const {
        return {{"version", "1"},
                {"portfolio_id", portfolio_},
                {"region_code", "PT"},
                {"currency_code", "EUR"},
                {"default_time_zone_id", "Europe/Lisbon"},
                {"first_day_of_week", "1"},
                {"default_date_range_preset_id", "year_to_date"},
                {"default_saved_comparison_id", sync::CanonicalValue()},
                {"created_at", created_},
                {"updated_at", created_}};
    }

    SharedScopeValueV1 listing(int id, sync::CanonicalValue archived = {}) const {
        return scope(SharedScopeKind::propertyRoot,
                     {{"codec_version", "1"},
                      {"id", workspaceId(id)},
                      {"portfolio_id", portfolio_},
                      {"display_name", QStringLiteral("Listing %1").arg(id)},
                      {"currency_code", "EUR"},
                      {"time_zone_id", "Europe/Lisbon"},
                      {"source_listing_key", QStringLiteral("air:%1").arg(id)},
                      {"created_at", "2025-01-01T00:00:00.000Z"},
                      {"updated_at", "2025-01-02T00:00:00.000Z"},
                      {"archived_at", std::move(archived)}});
    }
    SharedScopeValueV1 group(int id) const {
        return scope(SharedScopeKind::groupRoot,
                     {{"codec_version", "1"},
                      {"id", workspaceId(id)},
                      {"portfolio_id", portfolio_},
                      {"display_name", QStringLiteral("Group %1").arg(id)},
                      {"created_at", "2025-01-01T00:00:00.000Z"},
                      {"updated_at", "2025-01-02T00:00:00.000Z"},
                      {"archived_at", sync::CanonicalValue()}});
    }
    SharedScopeValueV1 membership(int id, int group, int listing, const char* from,
                                  sync::CanonicalValue to) const {
        return scope(SharedScopeKind::membership, {{"codec_version", "1"},
                                                   {"id", workspaceId(id)},
                                                   {"portfolio_id", portfolio_},
                                                   {"property_group_id", workspaceId(group)},
                                                   {"property_id", workspaceId(listing)},
                                                   {"effective_from", from},
                                                   {"effective_to", std::move(to)},
                                                   {"created_at", "2025-01-01T00:00:00.000Z"}});
    }
    QList<SharedScopeValueV1> scopeValues() const {
        return {
            listing(1, "2025-03-01T00:00:00.000Z"),
            listing(2),
            group(10),
            group(11),
            scope(SharedScopeKind::groupMetadata, {{"codec_version", "1"},
                                                   {"property_group_id", workspaceId(11)},
                                                   {"portfolio_id", portfolio_},
                                                   {"display_order", "1"},
                                                   {"version", "3"},
                                                   {"updated_at", "2025-01-01T00:00:00.000Z"},
                                                   {"notes", "Coast"}}),
            scope(SharedScopeKind::propertyMetadata,
                  {{"codec_version", "1"},
                   {"property_id", workspaceId(1)},
                   {"portfolio_id", portfolio_},
                   {"nickname", "Loft"},
                   {"partial_location", "Alfama"},
                   {"active_from", "2025-01-01"},
                   {"active_to", sync::CanonicalValue()},
                   {"notes", "Quiet"},
                   {"display_order", "5"},
                   {"version", "2"},
                   {"updated_at", "2025-01-03T00:00:00.123456Z"}}),
            membership(20, 10, 1, "2025-01-01T00:00:00.000Z", "2025-02-01T00:00:00.000Z"),
            membership(21, 10, 1, "2025-02-01T00:00:00.000Z", sync::CanonicalValue()),
            scope(SharedScopeKind::membershipOrder, {{"codec_version", "1"},
                                                     {"membership_id", workspaceId(21)},
                                                     {"portfolio_id", portfolio_},
                                                     {"member_order", "7"},
                                                     {"version", "1"},
                                                     {"updated_at", "2025-01-01T00:00:00.000Z"}}),
            membership(22, 10, 2, "2025-01-05T00:00:00.000Z", "2025-01-06T00:00:00.000Z"),
        };
    }

    SharedPropertyUseV1 profile(int id, int listing, const char* from,
                                sync::CanonicalValue to = {}) const {
        return workspaceValue(SharedPropertyUseProfileV1::decode(
                                  {{"version", "1"},
                                   {"id", workspaceId(id)},
                                   {"portfolio_id", portfolio_},
                                   {"property_id", workspaceId(listing)},
                                   {"total_area_milliunits", "100000"},
                                   {"rental_area_milliunits", "40000"},
                                   {"area_unit", "squareFeet"},
                                   {"dedicated_rental", false},
                                   {"optional_percentage_basis_points", sync::CanonicalValue()},
                                   {"percentage_provenance", sync::CanonicalValue()},
                                   {"notes", sync::CanonicalValue()},
                                   {"source_kind", "user"},
                                   {"effective_from", from},
                                   {"effective_to", std::move(to)},
                                   {"created_at", "2025-04-01T10:00:00.000Z"},
                                   {"archived_at", sync::CanonicalValue()}}),
                              "profile");
    }
    SharedPropertyUseV1 weekend(int id, int listing) const {
        return workspaceValue(
            SharedWeekendV1::decode({{"version", "1"},
                                     {"id", workspaceId(id)},
                                     {"portfolio_id", portfolio_},
                                     {"property_id", workspaceId(listing)},
                                     {"weekend_days_mask", "48"},
                                     {"notes", sync::CanonicalValue()},
                                     {"source_kind", "import"},
                                     {"effective_from", "2025-01-01"},
                                     {"effective_to", sync::CanonicalValue()},
                                     {"created_at", "2025-04-01T10:00:00.123456Z"},
                                     {"archived_at", sync::CanonicalValue()}}),
            "weekend");
    }
    SharedListingPlatformV1 platform(int id, int listing, const char* key = "airbnb",
                                     const char* label = "Airbnb") const {
        return workspaceValue(
            SharedListingPlatformV1::decode({{"codec_version", "1"},
                                             {"id", workspaceId(id)},
                                             {"portfolio_id", portfolio_},
                                             {"property_id", workspaceId(listing)},
                                             {"platform_key", key},
                                             {"display_label", label},
                                             {"is_custom", false},
                                             {"version", "1"},
                                             {"created_at", "2025-04-01T10:00:00.000Z"},
                                             {"updated_at", "2025-04-01T10:00:00.000Z"},
                                             {"archived_at", sync::CanonicalValue()}}),
            "platform");
    }
    BuildingDraft building(QList<BuildingLayoutDraft> layouts = {
                               {"0001-01-01", true, {workspaceId(2)}},
                               {"2025-06-01", false, {workspaceId(1), workspaceId(2)}}}) const {
        return BuildingDraft{.portfolio = portfolio_,
                             .group = workspaceId(10),
                             .building = workspaceId(60),
                             .layouts = std::move(layouts),
                             .operationBase = 0x700};
    }

    // The whole family, with the given parts in place of the defaults where they are given.
    SharedWorkspaceV1 workspace(
        std::optional<QList<SharedPropertyUseV1>> uses = std::nullopt,
        std::optional<QList<SharedListingPlatformV1>> platforms = std::nullopt,
        std::optional<BuildingDraft> buildingDraft = std::nullopt,
        std::optional<sync::CanonicalMap> portfolio = std::nullopt) const {
        const domain::DomainId id = domain::DomainId::parse(portfolio_).value();
        const BuildingDraft draft = buildingDraft.value_or(building());
        return workspaceValue(
            SharedWorkspaceV1::create(
                workspaceValue(SharedPortfolioV1::decode(portfolio.value_or(portfolioContent())),
                               "portfolio"),
                workspaceValue(SharedSettingsV1::decode(settingsContent()), "settings"),
                workspaceValue(SharedScopeSnapshotV1::create(id, scopeValues()), "scopes"),
                uses.value_or(
                    QList<SharedPropertyUseV1>{profile(30, 2, "2025-01-01"), weekend(31, 1)}),
                platforms.value_or(QList<SharedListingPlatformV1>{platform(40, 2)}),
                workspaceValue(SharedBuildingHistoryV1::create(id, draft.revisions()),
                               "buildings")),
            "workspace");
    }

private:
    static SharedScopeValueV1 scope(SharedScopeKind kind, const sync::CanonicalMap& content) {
        return workspaceValue(SharedScopeValueV1::decode(kind, content), "scope");
    }

    QString portfolio_;
    QString created_;
};

}  // namespace corvel::data::testing
