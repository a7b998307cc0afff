#include "corvel_workflows/properties/source_mapping_service.h"
#include "corvel_workflows/properties/source_mapping_import_reader.h"
#include "corvel_workflows/tests/properties/source_mapping_fixture.h"

#include <gtest/gtest.h>

namespace corvel::workflows {
namespace {

using data::testing::scopeInstant;
using domain::DomainId;

class SourceMappingServiceTest : public testing::SourceMappingTest {
protected:
    void SetUp() override {
        SourceMappingTest::SetUp();
        key = hex64(7);
        mapping(hex64(1));
        mapped = mapping(key);
        harbour = listing(QStringLiteral("Harbour Loft")).id;
    }

    SourceListingIdentity identity(const QString& listingKey) const {
        return {QStringLiteral("airbnb"), QStringLiteral("Airbnb"), QString::fromLatin1(earnings),
                QString::fromLatin1(earnings), listingKey};
    }
    PreviewSourceMappingChangeCommand remapTo(const DomainId& property) {
        return {portfolio,
                mapped->fields().id,
                mapped->fields().version,
                SourceMappingChangeOperation::remap,
                identity(key),
                property,
                gateway->idGenerator().next()};
    }
    ConfirmSourceMappingChangeCommand confirmOf(const SourceMappingChangePreview& preview) const {
        return {portfolio, preview.descriptor.record.fields().id,
                preview.descriptor.record.fields().version, preview.token,
                scopeInstant("2025-05-02T08:00:00.000Z")};
    }

    QString key;
    std::optional<domain::ImportListingMappingRecord> mapped;
    DomainId harbour = seaView;
};

TEST_F(SourceMappingServiceTest,
       ARemapIsPreviewedWithItsImpactAndConfirmedOnlyByTheIssuingInstance) {
    stored(preview(1, {plan(0, key), plan(1, key), plan(2, key), plan(3, hex64(8))}));

    SourceMappingService service = mappingService();
    const auto preview = service.previewChange(remapTo(harbour));
    ASSERT_TRUE(preview.isSuccess()) << preview.failure().code().toStdString();
    EXPECT_EQ(preview.value().impact, (SourceMappingFutureImpact{3, true}));
    EXPECT_EQ(preview.value().impactMessage(),
              "Future imports for this listing will use the selected rental listing. 3 pending "
              "import previews must be refreshed. Committed imports and historical records are "
              "unchanged.");
    EXPECT_TRUE(preview.value().token.startsWith(mapped->fields().id.text() + "|1|remap|"));

    SourceMappingService other = mappingService();
    EXPECT_EQ(other.confirmChange(confirmOf(preview.value())).failure().code(),
              "source_mapping_impact_preview_required");

    const auto confirmed = service.confirmChange(confirmOf(preview.value()));
    ASSERT_TRUE(confirmed.isSuccess()) << confirmed.failure().code().toStdString();
    ASSERT_TRUE(confirmed.value().has_value());
    EXPECT_EQ(confirmed.value()->fields().version, 2);
    EXPECT_EQ(confirmed.value()->fields().propertyId, harbour);
    EXPECT_EQ(confirmed.value()->fields().sourceProvenance, "property-mapping-user-remap");
    EXPECT_EQ(service.confirmChange(confirmOf(preview.value())).failure().code(),
              "source_mapping_impact_preview_required");
}

TEST_F(SourceMappingServiceTest, PreviewRefusalsComeInRuleOrder) {
    archive("properties", seaView);
    struct Case {
        const char* name;
        std::function<void(PreviewSourceMappingChangeCommand&)> edit;
        const char* code;
    };
    const Case cases[]{
        {"version 0", [](auto& c) { c.expectedVersion = 0; }, "source_mapping_version_invalid"},
        {"remap without target", [](auto& c) { c.targetPropertyId.reset(); },
         "source_mapping_remap_target_required"},
        {"remove with a target",
         [](auto& c) {
             c.operation = SourceMappingChangeOperation::remove;
             c.identity.reset();
         },
         "source_mapping_remove_target_invalid"},
        {"blank platform", [](auto& c) { c.identity->platformLabel = "  "; },
         "source_mapping_platform_required"},
        {"profile of 81", [](auto& c) { c.identity->profileId = QString(81, 'p'); },
         "source_mapping_profile_invalid"},
        {"listing key of 161", [](auto& c) { c.identity->listingKey = QString(161, 'k'); },
         "source_mapping_listing_key_invalid"},
        {"unknown mapping", [this](auto& c) { c.mappingId = gateway->idGenerator().next(); },
         "source_mapping_not_found"},
        {"older version", [](auto& c) { c.expectedVersion = 2; },
         "source_mapping_stale_reload_required"},
        {"another listing key", [this](auto& c) { c.identity->listingKey = hex64(9); },
         "source_mapping_identity_immutable"},
        {"archived target", [this](auto& c) { c.targetPropertyId = seaView; },
         "source_mapping_archived_property_confirmation_required"},
    };
    SourceMappingService service = mappingService();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreviewSourceMappingChangeCommand command = remapTo(harbour);
        c.edit(command);
        const auto refused = service.previewChange(command);
        ASSERT_TRUE(refused.isRejected());
        EXPECT_EQ(refused.failure().code(), c.code);
        EXPECT_FALSE(refused.failure().retryable());
    }
    // Blanks around the identity pass the identity check.
    PreviewSourceMappingChangeCommand padded = remapTo(harbour);
    padded.identity->listingKey = "  " + key + " ";
    EXPECT_TRUE(service.previewChange(padded).isSuccess());

    reads->failing = true;
    const auto unreadable = service.previewChange(remapTo(harbour));
    EXPECT_EQ(unreadable.failure().code(), "import_mapping_read_failed");
    EXPECT_TRUE(unreadable.failure().retryable());
}

TEST_F(SourceMappingServiceTest, ARemoveArchivesAndAChangeByAnotherWriterKeepsTheTokenStale) {
    stored(preview(1, {plan(0, key)}));
    SourceMappingService service = mappingService();
    const auto removal = service.previewChange({portfolio, mapped->fields().id, 1,
                                                SourceMappingChangeOperation::remove, std::nullopt,
                                                std::nullopt, gateway->idGenerator().next()});
    ASSERT_TRUE(removal.isSuccess());
    EXPECT_EQ(removal.value().impactMessage(),
              "Future imports for this listing will require a rental listing mapping. 1 pending "
              "import preview must be refreshed. Committed imports and historical records are "
              "unchanged.");

    // Another writer moves the mapping on before the confirm.
    domain::SaveImportListingMappingCommand elsewhere = mappingCommand(key);
    elsewhere.expectedMappingId = mapped->fields().id;
    elsewhere.expectedVersion = 1;
    ASSERT_TRUE(imports().saveMapping(elsewhere).isSuccess());
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(service.confirmChange(confirmOf(removal.value())).failure().code(),
                  "source_mapping_stale_reload_required");
    }

    const auto current = imports().listingMappings(portfolio).value();
    const auto fresh = *std::ranges::find_if(
        current, [&](const auto& record) { return record.fields().sourceListingKey == key; });
    const auto again = service.previewChange({portfolio, fresh.fields().id, 2,
                                              SourceMappingChangeOperation::remove, std::nullopt,
                                              std::nullopt, gateway->idGenerator().next()});
    ASSERT_TRUE(again.isSuccess());
    const auto removed = service.confirmChange(confirmOf(again.value()));
    ASSERT_TRUE(removed.isSuccess());
    EXPECT_FALSE(removed.value().has_value());
    const auto left = imports().listingMappings(portfolio).value();
    ASSERT_EQ(left.size(), 1);
    EXPECT_NE(left.first().fields().sourceListingKey, key);
}

TEST_F(SourceMappingServiceTest, ListSortsByLabelsThenKeyAndFeedsTheImportPlanner) {
    const auto other = mapping(hex64(3));
    SourceMappingService service = mappingService();
    const auto listed = service.list(portfolio);
    ASSERT_TRUE(listed.isSuccess());
    QStringList keys;
    for (const auto& item : listed.value()) {
        keys << item.descriptor.identity.listingKey;
    }
    EXPECT_EQ(keys, (QStringList{hex64(1), hex64(3), key}));

    const SourceMappingServiceImportReader reader(service);
    const auto records = reader.list(portfolio);
    ASSERT_TRUE(records.has_value());
    EXPECT_EQ(records->size(), 3);
    EXPECT_EQ(records->at(1).fields().id, other.fields().id);

    reads->failing = true;
    const auto refused = reader.list(portfolio);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(),
              (ImportNormalizationContextFailure{"import_mapping_read_failed", true}));
}

}  // namespace
}  // namespace corvel::workflows
