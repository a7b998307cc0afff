#include "corvel_workflows/properties/guided_source_mapping_service.h"
#include "corvel_workflows/tests/properties/source_mapping_fixture.h"

#include <gtest/gtest.h>

namespace corvel::workflows {
namespace {

using data::testing::scopeInstant;
using domain::DomainId;

class GuidedSourceMappingServiceTest : public testing::SourceMappingTest {
protected:
    void SetUp() override {
        SourceMappingTest::SetUp();
        platforms(seaView, {"airbnb", "vrbo"});
        key = hex64(42);
    }

    GuidedSourceMappingService guided() {
        return GuidedSourceMappingService(portfolio, imports(), scopes(), *reads, profiles);
    }
    GuidedSourceMappingLoadCommand loadOf(std::optional<DomainId> proposed = std::nullopt,
                                          std::optional<DomainId> expected = std::nullopt) const {
        return {portfolio, {QString::fromLatin1(earnings), key, expected, proposed}};
    }
    static GuidedSourceMappingSession ready(const GuidedSourceMappingLoadResult& result) {
        if (const auto* failed = std::get_if<GuidedSourceMappingLoadUnavailable>(&result)) {
            throw std::runtime_error("load: " + failed->failure.code.toStdString());
        }
        return std::get<GuidedSourceMappingReady>(result).session;
    }
    static QString loadCode(const GuidedSourceMappingLoadResult& result) {
        const auto* failed = std::get_if<GuidedSourceMappingLoadUnavailable>(&result);
        return failed ? failed->failure.code : QString();
    }
    static QString saveCode(const GuidedSourceMappingResolutionResult& result) {
        const auto* failed = std::get_if<GuidedSourceMappingResolutionUnavailable>(&result);
        return failed ? failed->failure.code : QString();
    }
    GuidedSourceMappingSaveCommand saveOf(const GuidedSourceMappingSession& session,
                                          const DomainId& property) const {
        return {session, property, scopeInstant("2025-05-03T08:00:00.000Z")};
    }
    std::int64_t mappingRows() {
        return query("SELECT count(*) FROM import_listing_mappings").value(0).toLongLong();
    }

    QString key;
};

TEST_F(GuidedSourceMappingServiceTest, HandoffsAndEligibilityDecideWhatALoadOffers) {
    GuidedSourceMappingService service = guided();
    GuidedSourceMappingLoadCommand upper = loadOf();
    upper.handoff.sourceListingKey = key.toUpper();
    EXPECT_EQ(loadCode(service.load(upper)), "guided_mapping_listing_identity_invalid");
    GuidedSourceMappingLoadCommand short63 = loadOf();
    short63.handoff.sourceListingKey.chop(1);
    EXPECT_EQ(loadCode(service.load(short63)), "guided_mapping_listing_identity_invalid");
    GuidedSourceMappingLoadCommand padded = loadOf();
    padded.handoff.sourceProfileId += ' ';
    EXPECT_EQ(loadCode(service.load(padded)), "guided_mapping_profile_identity_invalid");
    GuidedSourceMappingLoadCommand unknown = loadOf();
    unknown.handoff.sourceProfileId = "vrbo_export";
    EXPECT_EQ(loadCode(service.load(unknown)), "IMPORT_UNSUPPORTED_PROFILE");
    GuidedSourceMappingLoadCommand elsewhere = loadOf();
    elsewhere.portfolioId = gateway->idGenerator().next();
    EXPECT_EQ(loadCode(service.load(elsewhere)), "guided_mapping_active_portfolio_required");

    // A listing booked only on Vrbo is not offered; the one eligible listing is preselected.
    const DomainId vrboOnly = listing("Vrbo Cabin").id;
    platforms(vrboOnly, {"vrbo"});
    const GuidedSourceMappingSession session = ready(service.load(loadOf()));
    ASSERT_EQ(session.propertyChoices.size(), 1);
    EXPECT_EQ(session.propertyChoices.first().propertyId, seaView);
    EXPECT_EQ(session.propertyChoices.first().platformChoices.size(), 2);
    EXPECT_EQ(session.propertyChoices.first().selectedPlatform()->platformKey, "airbnb");
    EXPECT_EQ(session.preselectedPropertyId, seaView);
    EXPECT_FALSE(session.currentMapping.has_value());

    platforms(seaView, {"vrbo"});
    EXPECT_EQ(loadCode(service.load(loadOf())), "guided_mapping_no_eligible_property");
}

TEST_F(GuidedSourceMappingServiceTest, PreselectionFallsBackFromAnArchivedProposalToTheMapping) {
    const DomainId harbour = listing("Harbour Loft").id;
    const DomainId old = listing("Old Mill").id;
    platforms(harbour, {"airbnb"});
    platforms(old, {"airbnb"});
    domain::SaveImportListingMappingCommand command = mappingCommand(key);
    command.propertyId = harbour;
    ASSERT_TRUE(imports().saveMapping(command).isSuccess());
    archive("properties", old);

    const GuidedSourceMappingSession session = ready(guided().load(loadOf(old)));
    EXPECT_EQ(session.propertyChoices.size(), 2);
    EXPECT_EQ(session.preselectedPropertyId, harbour);
    ASSERT_TRUE(session.impact.has_value());
    EXPECT_EQ(*session.impact, (SourceMappingFutureImpact{0, false}));
}

TEST_F(GuidedSourceMappingServiceTest, SavingWritesOnceAndRefusesStaleStatesAndOtherInstances) {
    GuidedSourceMappingService service = guided();
    const GuidedSourceMappingSession first = ready(service.load(loadOf()));

    EXPECT_EQ(saveCode(guided().save(saveOf(first, seaView))),
              "guided_mapping_session_reload_required");
    ASSERT_EQ(saveCode(service.save(saveOf(first, seaView))), QString());
    const auto saved = imports().listingMappings(portfolio).value();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.first().fields().sourceProvenance, "guided-import-property-platform-confirmed");

    // The same choice over the confirmed mapping writes nothing.
    const std::int64_t rows = mappingRows();
    const GuidedSourceMappingSession second = ready(service.load(loadOf()));
    EXPECT_EQ(saveCode(service.save(saveOf(second, seaView))), QString());
    EXPECT_EQ(mappingRows(), rows);

    // A state loaded before another import mapped the listing is stale.
    const QString otherKey = hex64(43);
    key = otherKey;
    const GuidedSourceMappingSession before = ready(service.load(loadOf()));
    ASSERT_TRUE(imports().saveMapping(mappingCommand(otherKey)).isSuccess());
    EXPECT_EQ(saveCode(service.save(saveOf(before, seaView))),
              "guided_mapping_authority_reload_required");

    const DomainId notOffered = listing("Not Offered").id;
    EXPECT_EQ(saveCode(service.save(saveOf(second, notOffered))),
              "guided_mapping_property_not_eligible");
    platforms(seaView, {"vrbo"});
    EXPECT_EQ(saveCode(service.save(saveOf(second, seaView))),
              "guided_mapping_property_platform_not_configured");
}

TEST_F(GuidedSourceMappingServiceTest, ManagementListsItemsAndRemapsOnlyToEligibleListings) {
    const DomainId harbour = listing("Harbour Loft").id;
    platforms(harbour, {"airbnb"});
    const auto mapped = imports().saveMapping(mappingCommand(key)).value();
    domain::SaveImportListingMappingCommand shortKey = mappingCommand("abc1234");
    shortKey.sourceProfileId = "vrbo_export";
    ASSERT_TRUE(imports().saveMapping(shortKey).isSuccess());

    GuidedSourceMappingService service = guided();
    const auto items = service.managementItems();
    ASSERT_TRUE(items.isSuccess());
    ASSERT_EQ(items.value().size(), 2);
    EXPECT_EQ(items.value()[0].sourceLabel, "Airbnb");
    EXPECT_EQ(items.value()[0].listingKeyTail, key.right(8));
    EXPECT_EQ(items.value()[1].sourceLabel, "Import source");
    EXPECT_EQ(items.value()[1].listingKeyTail, "unavailable");

    const auto preview =
        service.previewManagementChange({mapped.fields().id, 1, SourceMappingChangeOperation::remap,
                                         harbour, gateway->idGenerator().next()});
    ASSERT_TRUE(preview.isSuccess()) << preview.failure().code().toStdString();

    // The destination loses its Airbnb platform between preview and confirm.
    platforms(harbour, {"vrbo"});
    const GuidedSourceMappingManagementConfirmCommand confirm{
        mapped.fields().id, 1, preview.value().token, scopeInstant("2025-05-04T08:00:00.000Z")};
    EXPECT_EQ(service.confirmManagementChange(confirm).failure().code(),
              "guided_mapping_property_not_eligible");
    EXPECT_EQ(
        service
            .previewManagementChange({mapped.fields().id, 1, SourceMappingChangeOperation::remap,
                                      harbour, gateway->idGenerator().next()})
            .failure()
            .code(),
        "guided_mapping_property_not_eligible");
    EXPECT_EQ(
        service
            .previewManagementChange({mapped.fields().id, 1, SourceMappingChangeOperation::remove,
                                      harbour, gateway->idGenerator().next()})
            .failure()
            .code(),
        "guided_mapping_management_target_invalid");

    platforms(harbour, {"airbnb"});
    const auto confirmed = service.confirmManagementChange(confirm);
    ASSERT_TRUE(confirmed.isSuccess()) << confirmed.failure().code().toStdString();
    EXPECT_EQ(confirmed.value()->fields().propertyId, harbour);
}

}  // namespace
}  // namespace corvel::workflows
