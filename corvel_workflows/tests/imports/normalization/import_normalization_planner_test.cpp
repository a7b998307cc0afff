#include "corvel_workflows/imports/normalization/import_normalization_planner.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_data/tests/repositories/scope_repository_fixture.h"
#include "corvel_domain/core/domain_id_generator.h"
#include "corvel_workflows/imports/csv/certified_import_profile_catalog.h"
#include "corvel_workflows/imports/csv/deterministic_import_csv_analyzer.h"
#include "corvel_workflows/imports/normalization/import_property_authority_reader.h"
#include "corvel_workflows/imports/normalization/import_source_mapping_reader.h"
#include "corvel_workflows/imports/normalization/section06_import_normalization_context_port.h"
#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

namespace corvel::workflows {
namespace {

using PlanState = domain::ImportListingMappingState;
using PlanIssue = domain::ImportNormalizationIssueCode;

const QString kPlanningProfile = QStringLiteral("airbnb_reservations_us_en");
const QString kPlanningZone = QStringLiteral("America/New_York");

// The mapping list of the listing configuration service, kept here as the records it would hand
// over. A refusal stands for a service that could not read them.
class ListedSourceMappings final : public ImportSourceMappingReader {
public:
    Result list(const domain::DomainId& portfolioId) const override {
        if (refusal) {
            return std::unexpected(*refusal);
        }
        QList<domain::ImportListingMappingRecord> listed;
        for (const domain::ImportListingMappingRecord& record : records) {
            if (record.fields().portfolioId == portfolioId) {
                listed.append(record);
            }
        }
        return listed;
    }

    QList<domain::ImportListingMappingRecord> records;
    std::optional<ImportNormalizationContextFailure> refusal;
};

class ImportNormalizationPlannerTest : public data::testing::ScopeRepositoryTest {
protected:
    void SetUp() override {
        ScopeRepositoryTest::SetUp();
        propertyReader = makeScopeRepositoryPropertyAuthorityReader(scopes());
        port.emplace(mappings, *propertyReader);
        planner.emplace(*port);
    }

    domain::PropertyRecord dollarListing(const QString& name) {
        auto command = createCommand(name);
        command.currencyCode = QStringLiteral("USD");
        command.timeZoneId = kPlanningZone;
        const auto created = scopes().createProperty(command);
        if (!created.isSuccess()) {
            throw std::runtime_error("listing: " + created.failure().code().toStdString());
        }
        return created.value();
    }

    domain::ImportListingMappingRecord& map(const QString& listingKey,
                                            std::optional<domain::DomainId> propertyId,
                                            bool confirmed = true, bool userConfirmed = true,
                                            const QString& profileId = kPlanningProfile) {
        const domain::Instant at = data::testing::scopeInstant(createdText);
        auto record = domain::ImportListingMappingRecord::create({
            .id = ids.next(),
            .portfolioId = portfolio,
            .sourceProfileId = profileId,
            .sourceListingKey = listingKey,
            .propertyId = std::move(propertyId),
            .mappingState = confirmed ? domain::ImportMappingState::confirmed
                                      : domain::ImportMappingState::ambiguous,
            .status = domain::ImportMappingStatus::active,
            .userConfirmed = userConfirmed,
            .version = 1,
            .sourceProvenance = QStringLiteral("guided"),
            .createdAt = at,
            .updatedAt = at,
            .archivedAt = std::nullopt,
        });
        mappings.records.append(std::move(*record));
        return mappings.records.back();
    }

    void raiseVersion(qsizetype index) {
        auto fields = mappings.records[index].fields();
        ++fields.version;
        mappings.records[index] = *domain::ImportListingMappingRecord::create(std::move(fields));
    }

    ImportNormalizationResult planRows(QList<ImportNormalizedRow> rows) {
        return planner->plan({portfolio, std::move(rows), {kPlanningZone}}).result();
    }

    // Reservations export rows as the analysis gives them.
    QList<ImportNormalizedRow> analysedRows(const QByteArray& lines) {
        ImportCsvAnalysisRequest request;
        request.document =
            "Confirmation code,Status,Start date,End date,# of nights,Listing,Earnings\n" + lines;
        request.profiles = *CertifiedImportProfileCatalog::builtIn().currentDetectionProfiles();
        request.maxBytes = 20971520;
        ImportCsvAnalysis analysis = DeterministicImportCsvAnalyzer().analyze(request);
        if (!analysis.resultCodes.isEmpty()) {
            throw std::runtime_error("the rows did not analyse cleanly");
        }
        return analysis.rows;
    }

    domain::DomainIdGenerator ids;
    ListedSourceMappings mappings;
    std::unique_ptr<ImportPropertyAuthorityReader> propertyReader;
    std::optional<Section06ImportNormalizationContextPort> port;
    std::optional<ImportNormalizationPlanner> planner;
};

ImportNormalizedRow plannedRow(const QString& listingKey, const QString& currency = "USD") {
    ImportNormalizedRow row;
    row.rowIndex = 2;
    row.setProfileId(kPlanningProfile);
    row.setProfileVersion(QStringLiteral("1.1.0"));
    row.rowClass = ImportRowClass::reservationEarning;
    row.setSourceListingKey(listingKey);
    base::Sha256Digest fingerprint;
    fingerprint.fill(0xaa);
    row.rowFingerprint = ImportRowDigest(fingerprint);
    row.setTransactionDate(*engine::LocalDate::create(2024, 3, 4));
    row.setStartDate(*engine::LocalDate::create(2024, 3, 1));
    row.setEndDate(*engine::LocalDate::create(2024, 3, 4));
    row.setCurrencyCode(currency);
    row.components = {{domain::ImportFinancialComponent::netRentalPayout, 45000, currency}};
    return row;
}

QList<PlanIssue> planningIssueCodes(const ImportProposedRow& row) {
    QList<PlanIssue> codes;
    for (const ImportNormalizationIssue& issue : row.issues) {
        codes.append(issue.code);
    }
    return codes;
}

TEST_F(ImportNormalizationPlannerTest, PlansAnalysedRowsOntoMappedListings) {
    const domain::PropertyRecord loft = dollarListing(QStringLiteral("Loft"));
    const QList<ImportNormalizedRow> rows = analysedRows(
        "HM1,Past guest,3/1/2024,3/4/2024,3,Cozy Loft,$450.00\n"
        "HM2,Past guest,3/1/2024,3/4/2024,3,Unmapped Cabin,$300.00\n");
    map(rows[0].sourceListingKey(), loft.id);

    const ImportNormalizationResult result = planRows(rows);
    ASSERT_TRUE(result.has_value());
    const ImportNormalizationPlan& plan = *result;
    ASSERT_EQ(plan.rows().size(), 2);

    const ImportProposedRow& mapped = plan.rows()[0];
    EXPECT_EQ(mapped.mapping.state, PlanState::mappedActive);
    EXPECT_EQ(mapped.mapping.propertyId, loft.id);
    EXPECT_EQ(mapped.mapping.propertyVersion, loft.version);
    EXPECT_EQ(mapped.mapping.resumeHandoff, std::nullopt);
    EXPECT_TRUE(mapped.canCommit());
    EXPECT_EQ(
        mapped.records,
        (QList{ImportProposedFinancialRecord{domain::ImportFinancialComponent::netRentalPayout,
                                             45000, "USD", QStringLiteral("2024-03-04")}}));
    ASSERT_TRUE(mapped.stay.has_value());
    EXPECT_EQ(mapped.stay->propertyId, loft.id);
    EXPECT_EQ(mapped.stay->accommodationAmountMinor, 0);
    EXPECT_EQ(mapped.stay->provenance, domain::ImportNightlyProvenance::incompleteForRateAnalysis);
    EXPECT_EQ(mapped.stay->nights.size(), 3);
    EXPECT_EQ(mapped.stay->nights.back().date, "2024-03-03");
    EXPECT_EQ(mapped.stay->nightlySourceVersion, "1.1.0");

    const ImportProposedRow& unmapped = plan.rows()[1];
    EXPECT_EQ(unmapped.mapping.state, PlanState::unmapped);
    EXPECT_EQ(unmapped.issues,
              (QList{ImportNormalizationIssue{PlanIssue::invalidMapping,
                                              ImportNormalizationIssueSeverity::blocking,
                                              ImportResultCode::unmappedListing}}));
    EXPECT_EQ(unmapped.mapping.resumeHandoff,
              (ImportMappingResumeHandoff{rows[1].sourceListingKey()}));
    EXPECT_FALSE(unmapped.canCommit());
    EXPECT_EQ(plan.resultCodes(), QList{ImportResultCode::unmappedListing});
    EXPECT_EQ(plan.mappingSnapshotFingerprint(), port->load(portfolio)->fingerprint());
}

TEST_F(ImportNormalizationPlannerTest, AppliesTheMappingAndCurrencyRules) {
    const domain::PropertyRecord loft = dollarListing(QStringLiteral("Loft"));
    const domain::PropertyRecord shed = dollarListing(QStringLiteral("Shed"));
    archive("properties", shed.id);
    map("twice", loft.id);
    map("twice", loft.id);
    const domain::DomainId unconfirmedId =
        map("unconfirmed", std::nullopt, false, false).fields().id;
    map("not-by-user", loft.id, true, false);
    map("elsewhere", ids.next());
    map("archived", shed.id);
    map("loft", loft.id);

    ImportNormalizedRow mixed = plannedRow("loft");
    mixed.components.append(
        {domain::ImportFinancialComponent::platformFee, 100, QStringLiteral("EUR")});
    ImportNormalizedRow noCurrency = plannedRow("loft");
    noCurrency.setCurrencyCode(std::nullopt);
    ImportNormalizedRow blankIdentity = plannedRow(" ");

    struct Case {
        const char* name;
        ImportNormalizedRow row;
        PlanState state;
        QList<PlanIssue> issues;
        std::optional<ImportResultCode> firstResultCode;
        bool stay;
    };
    const Case cases[]{
        {"two mappings",
         plannedRow("twice"),
         PlanState::ambiguous,
         {PlanIssue::invalidMapping},
         ImportResultCode::ambiguousMapping,
         false},
        {"unconfirmed mapping",
         plannedRow("unconfirmed"),
         PlanState::ambiguous,
         {PlanIssue::invalidMapping},
         ImportResultCode::ambiguousMapping,
         false},
        {"not confirmed by the user",
         plannedRow("not-by-user"),
         PlanState::invalid,
         {PlanIssue::invalidMapping},
         std::nullopt,
         true},
        {"listing of no portfolio",
         plannedRow("elsewhere"),
         PlanState::invalid,
         {PlanIssue::invalidMapping},
         std::nullopt,
         false},
        {"archived listing",
         plannedRow("archived"),
         PlanState::mappedArchived,
         {PlanIssue::invalidMapping},
         ImportResultCode::archivedProperty,
         true},
        {"euro row for a dollar listing",
         plannedRow("loft", "EUR"),
         PlanState::mappedActive,
         {PlanIssue::currencyMismatch},
         ImportResultCode::currencyMismatch,
         false},
        {"two currencies",
         mixed,
         PlanState::mappedActive,
         {PlanIssue::mixedCurrency},
         ImportResultCode::currencyMismatch,
         false},
        {"no currency",
         noCurrency,
         PlanState::mappedActive,
         {PlanIssue::invalidCurrency},
         std::nullopt,
         false},
        {"blank listing key",
         blankIdentity,
         PlanState::invalid,
         {PlanIssue::invalidSourceIdentity},
         std::nullopt,
         false},
    };
    QList<ImportNormalizedRow> rows;
    for (const Case& testCase : cases) {
        rows.append(testCase.row);
    }
    const ImportNormalizationResult result = planRows(rows);
    ASSERT_TRUE(result.has_value());
    for (qsizetype index = 0; index < rows.size(); ++index) {
        const Case& testCase = cases[index];
        SCOPED_TRACE(testCase.name);
        const ImportProposedRow& row = result->rows()[index];
        EXPECT_EQ(row.mapping.state, testCase.state);
        EXPECT_EQ(planningIssueCodes(row), testCase.issues);
        EXPECT_EQ(row.issues.front().resultCode, testCase.firstResultCode);
        EXPECT_FALSE(row.canCommit());
        // A stay needs a found listing and a usable currency, whatever the mapping's state.
        EXPECT_EQ(row.stay.has_value(), testCase.stay);
    }
    EXPECT_EQ(result->rows()[1].mapping.mappingId, unconfirmedId);
    EXPECT_EQ(result->rows()[0].mapping.mappingId, std::nullopt);
    EXPECT_EQ(result->resultCodes(),
              (QList{ImportResultCode::ambiguousMapping, ImportResultCode::archivedProperty,
                     ImportResultCode::currencyMismatch}));
}

TEST_F(ImportNormalizationPlannerTest, ProposesRecordsAndStaysByRowClass) {
    const domain::PropertyRecord loft = dollarListing(QStringLiteral("Loft"));
    map("loft", loft.id);
    map("loft", loft.id, true, true, QStringLiteral("airbnb_earnings_us_en"));

    ImportNormalizedRow scheduled = plannedRow("loft");
    scheduled.rowClass = ImportRowClass::scheduledReservation;
    ImportNormalizedRow cancelled = plannedRow("loft");
    cancelled.rowClass = ImportRowClass::cancellationEarning;
    cancelled.components = {
        {domain::ImportFinancialComponent::netRentalPayout, 0, QStringLiteral("USD")},
        {domain::ImportFinancialComponent::platformFee, 150, QStringLiteral("USD")}};
    ImportNormalizedRow earned = plannedRow("loft");
    earned.components = {
        {domain::ImportFinancialComponent::accommodationRevenue, 30000, QStringLiteral("USD")},
        {domain::ImportFinancialComponent::accommodationRevenue, 1500, QStringLiteral("USD")}};
    ImportNormalizedRow payout = plannedRow("loft");
    payout.setProfileId(QStringLiteral("airbnb_earnings_us_en"));
    payout.rowClass = ImportRowClass::payout;
    ImportNormalizedRow sameDay = plannedRow("loft");
    sameDay.setEndDate(sameDay.startDate());
    ImportNormalizedRow oneDate = plannedRow("loft");
    oneDate.setEndDate(std::nullopt);
    ImportNormalizedRow upstream = plannedRow("loft");
    upstream.resultCodes = {ImportResultCode::unknownRequiredSemantic,
                            ImportResultCode::adjustmentBreakdownUnknown};

    const ImportNormalizationResult result =
        planRows({scheduled, cancelled, earned, payout, sameDay, oneDate, upstream});
    ASSERT_TRUE(result.has_value());
    const QList<ImportProposedRow>& rows = result->rows();

    EXPECT_TRUE(rows[0].records.isEmpty());
    ASSERT_TRUE(rows[0].stay.has_value());
    EXPECT_EQ(rows[0].stay->nights.size(), 3);
    EXPECT_TRUE(rows[0].canCommit());

    ASSERT_EQ(rows[1].records.size(), 1);
    EXPECT_EQ(rows[1].records[0].component, domain::ImportFinancialComponent::platformFee);
    ASSERT_TRUE(rows[1].stay.has_value());
    EXPECT_TRUE(rows[1].stay->nights.isEmpty());

    ASSERT_TRUE(rows[2].stay.has_value());
    EXPECT_EQ(rows[2].stay->accommodationAmountMinor, 31500);
    EXPECT_EQ(rows[2].stay->provenance, domain::ImportNightlyProvenance::derivedEligible);
    EXPECT_EQ(rows[2].stay->nights.front(),
              (ImportProposedNight{"2024-03-01", std::nullopt, "USD",
                                   domain::ImportNightlyProvenance::derivedEligible}));

    EXPECT_FALSE(rows[3].stay.has_value());
    EXPECT_EQ(rows[3].issues,
              (QList{ImportNormalizationIssue{PlanIssue::payoutOnlyRateInsufficient,
                                              ImportNormalizationIssueSeverity::warning,
                                              ImportResultCode::payoutOnlyRateInsufficient}}));
    EXPECT_TRUE(rows[3].canCommit());

    for (const ImportProposedRow& row : {rows[4], rows[5]}) {
        EXPECT_FALSE(row.stay.has_value());
        EXPECT_EQ(planningIssueCodes(row), QList{PlanIssue::invalidDate});
    }

    EXPECT_EQ(rows[6].issues,
              (QList{ImportNormalizationIssue{PlanIssue::upstreamRowResult,
                                              ImportNormalizationIssueSeverity::blocking,
                                              ImportResultCode::unknownRequiredSemantic},
                     ImportNormalizationIssue{PlanIssue::upstreamRowResult,
                                              ImportNormalizationIssueSeverity::warning,
                                              ImportResultCode::adjustmentBreakdownUnknown}}));
    EXPECT_FALSE(rows[6].canCommit());
}

TEST_F(ImportNormalizationPlannerTest, FingerprintsPinTheAuthorityTheyWereBuiltOn) {
    const domain::PropertyRecord loft = dollarListing(QStringLiteral("Loft"));
    map("loft", loft.id);
    map("cabin", loft.id);
    const QList<ImportNormalizedRow> rows{plannedRow("loft"), plannedRow("cabin")};

    const ImportNormalizationPlan first = *planRows(rows);
    const ImportNormalizationPlan again = *planRows(rows);
    EXPECT_EQ(first.planFingerprint(), again.planFingerprint());
    EXPECT_EQ(first.mappingSnapshotFingerprint(), again.mappingSnapshotFingerprint());
    EXPECT_EQ(planner->freshness(first), ImportNormalizationFreshness::current);

    raiseVersion(1);
    EXPECT_EQ(planner->freshness(first), ImportNormalizationFreshness::stale);
    const ImportNormalizationPlan raised = *planRows(rows);
    EXPECT_NE(raised.mappingSnapshotFingerprint(), first.mappingSnapshotFingerprint());
    EXPECT_NE(raised.planFingerprint(), first.planFingerprint());
    EXPECT_EQ(raised.rows()[1].mapping.mappingVersion, 2);

    // A listing archived in the workspace file changes the authority too.
    archive("properties", loft.id);
    EXPECT_EQ(planner->freshness(raised), ImportNormalizationFreshness::stale);

    mappings.refusal =
        ImportNormalizationContextFailure{QStringLiteral("mapping_read_failed"), true};
    EXPECT_EQ(planner->freshness(raised), ImportNormalizationFreshness::unavailable);
    EXPECT_EQ(planRows(rows).error(), *mappings.refusal);
}

TEST(ImportNormalizationContextSnapshotTest, FingerprintsTheSortedAuthorityAsCompactJson) {
    const auto id = [](const char* text) {
        return *domain::DomainId::tryParse(QString::fromLatin1(text));
    };
    const domain::DomainId portfolioId = id("01890a5d-ac96-774b-bcce-b302099a8057");
    const domain::DomainId first = id("01890a5d-ac96-774b-bcce-b302099a8001");
    const domain::DomainId second = id("01890a5d-ac96-774b-bcce-b302099a8002");
    const ImportNormalizationContextSnapshot snapshot = ImportNormalizationContextSnapshot::create(
        portfolioId,
        {{second, std::nullopt, "UTC", 3, true},
         {first, QStringLiteral("USD"), kPlanningZone, 1, false}},
        {{second, kPlanningProfile, "key", std::nullopt, 2, false, false, false}});
    EXPECT_EQ(snapshot.properties().front().propertyId, first);
    EXPECT_EQ(
        snapshot.fingerprint(),
        base::Sha256::hexDigest(
            "{\"portfolio_id\":\"01890a5d-ac96-774b-bcce-b302099a8057\",\"fee_schedules\":[],"
            "\"properties\":[{\"id\":\"01890a5d-ac96-774b-bcce-b302099a8001\",\"currency\":"
            "\"USD\",\"time_zone\":\"America/New_York\",\"version\":1,\"archived\":false},"
            "{\"id\":\"01890a5d-ac96-774b-bcce-b302099a8002\",\"currency\":null,\"time_zone\":"
            "\"UTC\",\"version\":3,\"archived\":true}],\"mappings\":[{\"id\":"
            "\"01890a5d-ac96-774b-bcce-b302099a8002\",\"profile\":\"airbnb_reservations_us_en\","
            "\"listing\":\"key\",\"property_id\":null,\"version\":2,\"active\":false,"
            "\"confirmed\":false,\"user_confirmed\":false}]}"));
}

}  // namespace
}  // namespace corvel::workflows
