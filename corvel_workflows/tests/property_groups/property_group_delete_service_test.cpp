#include "corvel_workflows/property_groups/property_group_delete_service.h"

#include "corvel_data/lifecycle/sql_lifecycle_repository.h"
#include "corvel_data/tests/repositories/scope_repository_fixture.h"
#include "corvel_domain/management_scope/membership_command.h"
#include "corvel_workflows/tests/property_groups/impact_contributor_double.h"

#include <gtest/gtest.h>

#include <memory>

namespace corvel::workflows {
namespace {

using data::testing::scopeId;
using data::testing::scopeInstant;
using domain::DomainId;
using domain::Instant;
using testing::answering;
using testing::AnsweringContributor;
using testing::quietContributors;

class PropertyGroupDeleteServiceTest : public data::testing::ScopeRepositoryTest {
protected:
    void SetUp() override {
        ScopeRepositoryTest::SetUp();
        // The shared-expenses contributor answers with whatever revision the test holds.
        auto contributors = quietContributors();
        contributors[5] = std::make_shared<AnsweringContributor>(
            "shared_expenses", [this](const auto&, const auto&) {
                return PropertyGroupContributorAssessment::resolved(
                    {{"shared_expenses", linkedExpenses}}, revision);
            });
        registry = std::make_unique<PropertyGroupImpactRegistry>(contributors);
        service = std::make_unique<PropertyGroupDeleteService>(gateway->idGenerator(), *registry,
                                                               gateway->lifecycle(), scopes(),
                                                               [this] { return now; });
    }

    PropertyGroupManagementResult<PropertyGroupDeletePreview> preview(
        const domain::PropertyGroupRecord& group, PropertyGroupDeleteService* on = nullptr) {
        return (on ? on : service.get())
            ->previewDelete(gateway->idGenerator().next(), group.version, group.id, now, portfolio);
    }
    ConfirmPropertyGroupDeleteCommand confirmation(const PropertyGroupDeletePreview& preview) {
        return {portfolio,
                preview.groupId,
                preview.token,
                preview.groupVersion,
                gateway->idGenerator().next(),
                now};
    }
    QString confirmCode(const ConfirmPropertyGroupDeleteCommand& command) {
        const auto confirmed = service->confirmDelete(command);
        return confirmed.isRejected() ? confirmed.failure().code() : QStringLiteral("deleted");
    }
    QString groupRows() { return query("SELECT count(*) FROM property_groups").value(0); }
    void later(qint64 seconds) {
        now =
            Instant::fromMicrosecondsSinceEpoch(now.microsecondsSinceEpoch() + seconds * 1'000'000);
    }

    Instant now = scopeInstant("2025-06-01T12:00:00.000Z");
    QString revision = QStringLiteral("r1");
    qint64 linkedExpenses = 0;
    std::unique_ptr<PropertyGroupImpactRegistry> registry;
    std::unique_ptr<PropertyGroupDeleteService> service;
};

TEST_F(PropertyGroupDeleteServiceTest, StoredReferencesAreCountedAndBlockTheConfirmation) {
    const auto coast = group("Coast");
    ok(db().exec("CREATE TABLE notes_demo (id TEXT, foo_id TEXT)"));
    ok(db().run("INSERT INTO notes_demo VALUES ('n1', ?)", coast.id.text()));

    const auto previewed = preview(coast);
    ASSERT_TRUE(previewed.isSuccess()) << previewed.failure().code().toStdString();
    EXPECT_EQ(previewed.value().counts.value("repository_links"), 1);
    EXPECT_FALSE(previewed.value().counts.contains("memberships"));
    EXPECT_EQ(previewed.value().blockingCodes, QStringList{"surviving_references"});
    EXPECT_EQ(previewed.value().groupVersion, coast.version);
    EXPECT_EQ(previewed.value().contributors.size(), 6);
    EXPECT_EQ(previewed.value().expiresAt, scopeInstant("2025-06-01T12:05:00.000Z"));

    const auto command = confirmation(previewed.value());
    EXPECT_EQ(confirmCode(command), "group_delete_impacts_unresolved");
    EXPECT_EQ(confirmCode(command), "group_delete_impacts_unresolved");  // the token stays
    EXPECT_EQ(groupRows(), "1");
}

TEST_F(PropertyGroupDeleteServiceTest, MembershipsAndContributorLinksAreCountedApart) {
    const auto sea = listing("Sea View");
    ASSERT_TRUE(scopes()
                    .addMembership(domain::MembershipCommand(portfolio, group("Coast").id, sea.id,
                                                             scopeId(correlationText),
                                                             scopeInstant(createdText)))
                    .isSuccess());
    const auto coast = scopes().groups(portfolio).value().first();
    linkedExpenses = 2;
    const auto previewed = preview(coast).value();
    EXPECT_EQ(previewed.counts.value("memberships"), 1);
    EXPECT_EQ(previewed.counts.value("shared_expenses"), 2);
    EXPECT_EQ(previewed.blockingCodes,
              (QStringList{"linked_records_remain", "surviving_references"}));
}

TEST_F(PropertyGroupDeleteServiceTest, ARegistryWithoutContributorsBlocksWithSixMissingCodes) {
    const auto coast = group("Coast");
    const PropertyGroupImpactRegistry empty;
    PropertyGroupDeleteService bare(gateway->idGenerator(), empty, gateway->lifecycle(), scopes(),
                                    [this] { return now; });
    const auto previewed = preview(coast, &bare).value();
    EXPECT_EQ(
        previewed.blockingCodes,
        (QStringList{
            "impact_contributor_comparisons_missing", "impact_contributor_dashboards_missing",
            "impact_contributor_defaults_missing", "impact_contributor_recurring_templates_missing",
            "impact_contributor_reports_missing", "impact_contributor_shared_expenses_missing"}));
    EXPECT_EQ(previewed.counts.size(), 0);
}

TEST_F(PropertyGroupDeleteServiceTest, AConfirmedPreviewDeletesTheGroupOnce) {
    const auto coast = group("Coast");
    const auto other = group("Other", 1);
    const auto first = preview(coast).value();
    const auto second = preview(coast).value();
    EXPECT_NE(first.token, second.token);
    EXPECT_TRUE(first.blockingCodes.isEmpty());

    auto wrongGroup = confirmation(first);
    wrongGroup.groupId = other.id;
    EXPECT_EQ(confirmCode(wrongGroup), "group_delete_preview_required");
    auto wrongPortfolio = confirmation(first);
    wrongPortfolio.portfolioId = gateway->idGenerator().next();
    EXPECT_EQ(confirmCode(wrongPortfolio), "group_delete_preview_required");

    const auto command = confirmation(first);
    EXPECT_EQ(confirmCode(command), "deleted");
    EXPECT_EQ(query("SELECT id FROM property_groups"), QStringList{other.id.text()});
    EXPECT_EQ(confirmCode(command), "group_delete_preview_required");
    // The other token is still pending; its group is gone.
    EXPECT_EQ(confirmCode(confirmation(second)), "group_not_found");
    EXPECT_EQ(confirmCode(confirmation(second)), "group_not_found");
}

TEST_F(PropertyGroupDeleteServiceTest, AChangeSincePreviewRefusesAndDropsTheToken) {
    const auto coast = group("Coast");
    struct Case {
        const char* name;
        std::function<void(ConfirmPropertyGroupDeleteCommand&)> change;
        const char* code;
    };
    const Case cases[]{
        {"confirmed at the expiry instant",
         [this](auto&) { later(PropertyGroupDeleteService::tokenLifetimeSeconds); },
         "group_delete_preview_expired"},
        {"another expected version", [](auto& command) { ++command.expectedVersion; },
         "stale_edit_reload_required"},
        {"a contributor's revision moved", [this](auto&) { revision = "r2"; },
         "group_delete_preview_stale"},
        {"a contributor now counts a link", [this](auto&) { linkedExpenses = 1; },
         "group_delete_preview_stale"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        revision = QStringLiteral("r1");
        linkedExpenses = 0;
        auto command = confirmation(preview(coast).value());
        c.change(command);
        EXPECT_EQ(confirmCode(command), c.code);
        revision = QStringLiteral("r1");
        linkedExpenses = 0;
        command.expectedVersion = coast.version;
        EXPECT_EQ(confirmCode(command), "group_delete_preview_required");
    }
    EXPECT_EQ(groupRows(), "1");

    // The group itself changed after the preview.
    const auto pending = preview(coast).value();
    ASSERT_TRUE(scopes()
                    .updateGroup({portfolio, coast.id, "Coastline", std::nullopt, 0, coast.version,
                                  scopeId(correlationText), now})
                    .isSuccess());
    EXPECT_EQ(confirmCode(confirmation(pending)), "stale_edit_reload_required");
    EXPECT_EQ(groupRows(), "1");
}

TEST_F(PropertyGroupDeleteServiceTest, PreviewRefusesAStaleVersionAndSweepsExpiredTokens) {
    const auto coast = group("Coast");
    for (int version : {0, coast.version + 1}) {
        const auto refused = service->previewDelete(gateway->idGenerator().next(), version,
                                                    coast.id, now, portfolio);
        ASSERT_TRUE(refused.isRejected());
        EXPECT_EQ(refused.failure().code(), "stale_edit_reload_required");
    }
    const auto missing = service->previewDelete(gateway->idGenerator().next(), 1,
                                                gateway->idGenerator().next(), now, portfolio);
    ASSERT_TRUE(missing.isRejected());
    EXPECT_EQ(missing.failure().code(), "group_not_found");

    // A safe-unavailable contributor adds no count and no code.
    const PropertyGroupImpactRegistry safe([] {
        auto contributors = quietContributors();
        contributors[0] =
            answering("comparisons", PropertyGroupContributorAssessment(
                                         PropertyGroupImpactAvailability::safeUnavailable, "s1"));
        return contributors;
    }());
    PropertyGroupDeleteService safeService(gateway->idGenerator(), safe, gateway->lifecycle(),
                                           scopes(), [this] { return now; });
    const auto old = preview(coast, &safeService).value();
    EXPECT_TRUE(old.blockingCodes.isEmpty());
    EXPECT_FALSE(old.counts.contains("comparisons"));
    EXPECT_EQ(old.contributors.value(0).availability,
              PropertyGroupImpactAvailability::safeUnavailable);

    later(PropertyGroupDeleteService::tokenLifetimeSeconds);
    ASSERT_TRUE(preview(coast, &safeService).isSuccess());  // sweeps the expired token
    const auto swept = safeService.confirmDelete(confirmation(old));
    ASSERT_TRUE(swept.isRejected());
    EXPECT_EQ(swept.failure().code(), "group_delete_preview_required");
}

}  // namespace
}  // namespace corvel::workflows
