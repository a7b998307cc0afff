#include "corvel_domain/mortgage/mortgage_record_input.h"
#include "corvel_domain/mortgage/mortgage_duplicate_match.h"
#include "corvel_domain/mortgage/mortgage_record_validation.h"
#include "corvel_domain/mortgage/mortgage_records.h"

#include "corvel_domain/tests/buildings/building_fixtures.h"
#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

namespace corvel::domain {
namespace {

using namespace fixtures;
using Evidence = MortgageAmountEvidence;
using Category = MortgageCostCategory;

MortgageRecordInputFields monthlyFields() {
    MortgageRecordInputFields f;
    f.kind = MortgageRecordKind::monthlyStatement;
    f.propertyId = id(21);
    f.currencyCode = QStringLiteral("USD");
    f.statementDate = date("2024-03-15");
    f.providerLabel = QStringLiteral("Lender");
    return f;
}

MortgageCategoryAmount tax(const char* start, const char* end, int obligation,
                           Category category = Category::propertyTax,
                           Evidence evidence = Evidence::reportedCost) {
    return MortgageCategoryAmount(1000, category, date(end), date(start), evidence, id(obligation),
                                  QStringLiteral("bill"));
}

MortgageRecordInputFields yearly(QList<MortgageCategoryAmount> categories) {
    MortgageRecordInputFields f = monthlyFields();
    f.kind = MortgageRecordKind::annualDocument;
    f.amountEvidence = Evidence::appliedPayment;
    f.categories = std::move(categories);
    return f;
}

MortgagePaymentDetail detail(int n, const char* day, std::int64_t principal,
                             std::int64_t interest = 0, std::int64_t escrow = 0,
                             bool additional = false) {
    return {id(n),        QStringLiteral("p1r%1").arg(n),
            date(day),    principal,
            interest,     escrow,
            std::nullopt, additional};
}

QString readError(const MortgageRecordInput& input, const char* from, const char* to) {
    QByteArray text = input.toJsonText();
    text.replace(from, to);
    const auto read = MortgageRecordInput::fromJson(object(text));
    return read ? QStringLiteral("accepted") : read.error().message();
}

TEST(MortgageRecordInputTest, MinimalMonthlyInputWritesOnlyItsMembersAndRoundTrips) {
    const MortgageRecordInput input(monthlyFields());
    const QByteArray written = input.toJsonText();
    for (const char* absent :
         {"building_group_id", "allocation_view_of", "building_components", "annual_entry",
          "due_date", "cost_month", "include_principal_in_estimates", "reimbursement_options",
          "annual_reimbursement", "monthly_rental_share", "annual_rental_share", "payment_details",
          "supporting_documents"}) {
        EXPECT_FALSE(written.contains(absent)) << absent;
    }
    EXPECT_EQ(MortgageRecordInput::fromJson(object(written))->toJsonText(), written);
}

TEST(MortgageRecordInputTest, FullInputRoundTripsToIdenticalText) {
    MortgageRecordInputFields f = yearly({tax("2024-01-01", "2024-12-31", 5)});
    f.buildingGroupId = id(2);
    f.propertyId.reset();
    f.annualEntryOrigin = MortgageAnnualEntryOrigin::documentWithoutIssueDate;
    f.sourceAttachmentId = id(60);
    f.sourceRevisionId = id(61);
    f.sourceFingerprint = QString(64, u'c');
    f.supportingDocuments = {
        MortgageSourceDocument::create(id(62), id(63), QString(64, u'd'), {Category::propertyTax})
            .value()};
    const QString key = f.categories[0].key();
    f.annualReimbursement = {{key, true}};
    f.annualRentalShares = {{key, MortgageAnnualRentalShare(
                                      MortgageMonthlyRentalShare(MortgageRentalUseMethod::area))}};
    f.reportingYear = 2024;
    const BuildingCostSnapshot snapshot(
        BuildingCostReview::create(
            id(41), id(42), id(2), 1, 1, 1, 100, QStringLiteral("USD"), date("2024-01-01"),
            date("2024-01-31"),
            {BuildingCostSlice::create(date("2024-01-01"), date("2024-01-31"), 100, {id(21)}, true)
                 .value()})
            .value(),
        configuration({layout(31, 1, "0001-01-01")}), 10, QString(64, u'e'));
    f.buildingComponents = {
        {QStringLiteral("monthly.interest"),
         MortgageBuildingComponent{
             snapshot,
             {{id(22), MortgageMonthlyRentalShare(MortgageRentalUseMethod::noReduction)},
              {id(21), MortgageMonthlyRentalShare(MortgageRentalUseMethod::area)}}}}};
    const MortgageRecordInput input(f);
    const QByteArray written = input.toJsonText();
    EXPECT_TRUE(written.contains(
        "\"annual_entry\":{\"version\":2,\"origin\":\"documentWithoutIssueDate\"}"));
    EXPECT_TRUE(written.contains("\"reporting_year\":2024"));
    const auto reread = MortgageRecordInput::fromJson(object(written));
    ASSERT_TRUE(reread.has_value()) << reread.error().message().toStdString();
    EXPECT_EQ(reread->toJsonText(), written);
    EXPECT_EQ(reread->allocatedPropertyIds(), (QSet<DomainId>{id(21), id(22)}));
    EXPECT_TRUE(mortgageDueDateValid(*reread));
    EXPECT_EQ(input.documents()->size(), 2);
    EXPECT_FALSE(input.documentIssueDate().has_value());
}

TEST(MortgageRecordInputTest, ReaderRefusesMalformedGroupsWithTheirMessages) {
    MortgageRecordInputFields f = yearly({tax("2024-01-01", "2024-12-31", 5)});
    f.annualEntryOrigin = MortgageAnnualEntryOrigin::manualCosts;
    f.annualReimbursement = {{f.categories[0].key(), true}};
    f.supportingDocuments = {
        MortgageSourceDocument::create(id(62), id(63), QString(64, u'd')).value()};
    f.reportingYear = 2024;
    const MortgageRecordInput input(f);
    EXPECT_EQ(readError(input, "{\"version\":2,\"origin\":\"manualCosts\"}",
                        "{\"version\":1,\"origin\":\"manualCosts\"}"),
              QStringLiteral("Invalid annual entry origin"));
    EXPECT_EQ(readError(input, "{\"version\":2,\"origin\":\"manualCosts\"}",
                        "{\"version\":2,\"origin\":\"manualCosts\",\"x\":1}"),
              QStringLiteral("Invalid annual entry origin"));
    EXPECT_EQ(readError(input, "\"costs\":{", "\"extra\":1,\"costs\":{"),
              QStringLiteral("Invalid yearly reimbursement intent"));
    EXPECT_EQ(readError(input, "\":true}}", "\":\"true\"}}"),
              QStringLiteral("Invalid yearly reimbursement intent"));
    EXPECT_EQ(readError(input, "{\"version\":1,\"documents\"", "{\"version\":1,\"docs\""),
              QStringLiteral("Invalid supporting documents"));
    EXPECT_EQ(readError(input, "\"reporting_year\":2024", "\"reporting_year\":\"2024\""),
              record_json::typeError().message());

    const MortgageRecordInput principalOnly(
        MortgageRecordInput(monthlyFields()).withReimbursementOptions({false, true}));
    EXPECT_TRUE(principalOnly.toJsonText().contains("\"reimbursement_options\""));
    EXPECT_EQ(readError(principalOnly, "", ""),
              QStringLiteral("Principal requires reimbursement intent"));

    MortgageRecordInputFields many = yearly({});
    for (int i = 0; i < 25; ++i) {
        many.supportingDocuments.append(
            MortgageSourceDocument::create(id(100 + i), id(200 + i),
                                           QStringLiteral("%1").arg(i, 64, 10, QChar(u'0')))
                .value());
    }
    EXPECT_EQ(readError(MortgageRecordInput(many), "", ""),
              QStringLiteral("Duplicate or excessive supporting documents"));
}

TEST(MortgageRecordInputTest, PeriodsGroupsAndTargets) {
    MortgageRecordInputFields f = monthlyFields();
    f.costMonth = date("2024-02-01");
    EXPECT_EQ(MortgageRecordInput(f).monthlyCostPeriod()->second, date("2024-02-29"));
    f.costMonth.reset();
    f.amountEvidence = Evidence::amountDue;
    f.dueDate = date("2023-11-15");
    const auto due = MortgageRecordInput(f).monthlyCostPeriod();
    EXPECT_EQ(due->first, date("2023-11-01"));
    EXPECT_EQ(due->second, date("2023-11-30"));
    f.amountEvidence = Evidence::appliedPayment;
    EXPECT_FALSE(MortgageRecordInput(f).monthlyCostPeriod().has_value());

    f.paymentDetails = {detail(1, "2024-03-01", 10), detail(2, "2024-02-28", 20),
                        detail(3, "2024-03-01", 30)};
    const QList<MortgagePaymentGroup> groups = MortgageRecordInput(f).paymentGroups();
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].date, date("2024-02-28"));
    EXPECT_EQ(groups[1].identity, id(1));
    EXPECT_EQ(groups[1].principalMinor, 40);

    EXPECT_EQ(MortgageTarget::fromIds(std::nullopt, id(1))->kind, MortgageTargetKind::property);
    EXPECT_EQ(MortgageTarget::fromIds(id(1), std::nullopt)->kind, MortgageTargetKind::building);
    EXPECT_EQ(MortgageTarget::fromIds(id(1), id(2)).error().message(),
              QStringLiteral("mortgage_target_invalid"));
    EXPECT_FALSE(MortgageTarget::fromIds(std::nullopt, std::nullopt).has_value());
    EXPECT_NE(*MortgageTarget::fromIds(std::nullopt, id(1)),
              *MortgageTarget::fromIds(id(1), std::nullopt));
}

TEST(MortgageRecordValidationTest, PaymentDetailRules) {
    const auto valid = [](QList<MortgagePaymentDetail> details, std::optional<LocalDate> paid) {
        MortgageRecordInputFields f = monthlyFields();
        std::int64_t p = 0, i = 0, e = 0;
        for (const auto& d : details) {
            p += d.principalMinor;
            i += d.interestMinor;
            e += d.escrowMinor;
        }
        f.principalMinor = p;
        f.interestMinor = i;
        f.escrowMinor = e;
        f.paymentDetails = std::move(details);
        f.paymentDate = std::move(paid);
        return mortgagePaymentDetailsValid(MortgageRecordInput(f));
    };
    EXPECT_TRUE(valid({detail(1, "2024-03-15", 100000, 50000, 25000)}, date("2024-03-15")));
    EXPECT_FALSE(valid({detail(1, "2024-03-15", 100000, 50000, 25000)}, std::nullopt));
    const QList<MortgagePaymentDetail> mixed = {detail(1, "2024-03-01", 1, 1),
                                                detail(2, "2024-03-01", 1, 1),
                                                detail(3, "2024-03-10", 5, 0, 0, true)};
    EXPECT_TRUE(valid(mixed, date("2024-03-01")));
    EXPECT_FALSE(valid(mixed + QList{detail(4, "2024-03-02", 1)}, date("2024-03-01")));
    const QList<MortgagePaymentDetail> extras = {detail(1, "2024-03-01", 5, 0, 0, true),
                                                 detail(2, "2024-03-02", 5, 0, 0, true)};
    EXPECT_TRUE(valid(extras, std::nullopt));
    EXPECT_FALSE(valid(extras, date("2024-03-01")));
    EXPECT_FALSE(valid({detail(1, "2024-03-01", 5, 0, 1, true)}, date("2024-03-01")));
    MortgagePaymentDetail longKey = detail(1, "2024-03-01", 1);
    longKey.sourceRowKey = QStringLiteral("p12r345");
    EXPECT_TRUE(valid({longKey}, date("2024-03-01")));
    longKey.sourceRowKey = QStringLiteral("p1234r1");
    EXPECT_FALSE(valid({longKey}, date("2024-03-01")));
    EXPECT_FALSE(
        valid({detail(1, "2024-03-01", 1), detail(1, "2024-03-01", 1)}, date("2024-03-01")));
    QList<MortgagePaymentDetail> many;
    for (int n = 1; n <= 33; ++n) {
        many.append(detail(n, "2024-03-01", 1));
    }
    EXPECT_FALSE(valid(many, date("2024-03-01")));
    many.removeLast();
    EXPECT_TRUE(valid(many, date("2024-03-01")));

    MortgageRecordInputFields overflow = monthlyFields();
    overflow.paymentDetails = {detail(1, "2024-03-01", std::numeric_limits<std::int64_t>::max()),
                               detail(2, "2024-03-01", 1)};
    overflow.paymentDate = date("2024-03-01");
    overflow.principalMinor = std::numeric_limits<std::int64_t>::max();
    overflow.interestMinor = 0;
    overflow.escrowMinor = 0;
    EXPECT_FALSE(mortgagePaymentDetailsValid(MortgageRecordInput(overflow)));
}

TEST(MortgageRecordValidationTest, DueDateEntryAndReimbursementRules) {
    MortgageRecordInputFields f = monthlyFields();
    f.costMonth = date("2024-05-15");
    EXPECT_FALSE(mortgageDueDateValid(MortgageRecordInput(f)));
    f.costMonth = date("2024-05-01");
    EXPECT_TRUE(mortgageDueDateValid(MortgageRecordInput(f)));
    f.dueDate = date("2024-05-20");
    EXPECT_FALSE(mortgageDueDateValid(MortgageRecordInput(f)));
    f.amountEvidence = Evidence::amountDue;
    EXPECT_TRUE(mortgageDueDateValid(MortgageRecordInput(f)));

    MortgageRecordInputFields manual = yearly({tax("2024-01-01", "2024-12-31", 5)});
    manual.annualEntryOrigin = MortgageAnnualEntryOrigin::manualPremium;
    EXPECT_FALSE(mortgageAnnualEntryValid(MortgageRecordInput(manual)));
    manual.categories = {tax("2024-01-01", "2024-12-31", 5, Category::propertyInsurance)};
    EXPECT_TRUE(mortgageAnnualEntryValid(MortgageRecordInput(manual)));
    manual.categories = {tax("2024-01-01", "2024-12-31", 5)};
    manual.annualEntryOrigin = MortgageAnnualEntryOrigin::manualCosts;
    EXPECT_TRUE(mortgageAnnualEntryValid(MortgageRecordInput(manual)));

    MortgageRecordInputFields flags = monthlyFields();
    flags.annualReimbursement = {{QStringLiteral("x"), true}};
    EXPECT_FALSE(mortgageReimbursementOptionsValid(MortgageRecordInput(flags)));
    MortgageRecordInputFields estimate =
        yearly({tax("2024-01-01", "2024-12-31", 5, Category::propertyTax, Evidence::estimate)});
    estimate.annualReimbursement = {{estimate.categories[0].key(), true}};
    EXPECT_FALSE(mortgageReimbursementOptionsValid(MortgageRecordInput(estimate)));
    MortgageRecordInputFields principal = monthlyFields();
    principal.reimbursementOptions = {false, true};
    EXPECT_FALSE(mortgageReimbursementOptionsValid(MortgageRecordInput(principal)));
    MortgageRecordInputFields yearlyNeeds = yearly({});
    yearlyNeeds.reimbursementOptions = {true, false};
    EXPECT_FALSE(mortgageReimbursementOptionsValid(MortgageRecordInput(yearlyNeeds)));
}

TEST(MortgageRecordValidationTest, SupportingDocumentsEvidenceAndRentalShares) {
    const auto valid = [](const MortgageRecordInputFields& f) {
        return mortgageDueDateValid(MortgageRecordInput(f));
    };
    MortgageRecordInputFields documented = yearly({tax("2024-01-01", "2024-12-31", 5)});
    documented.sourceAttachmentId = id(60);
    documented.sourceRevisionId = id(61);
    documented.sourceFingerprint = QString(64, u'a');
    documented.supportingDocuments = {
        MortgageSourceDocument::create(id(62), id(63), QString(64, u'b')).value()};
    EXPECT_TRUE(valid(documented));
    MortgageRecordInputFields noSource = documented;
    noSource.sourceFingerprint.reset();
    EXPECT_FALSE(valid(noSource));
    MortgageRecordInputFields onStatement = documented;
    onStatement.kind = MortgageRecordKind::monthlyStatement;
    onStatement.categories.clear();
    EXPECT_FALSE(valid(onStatement));
    MortgageRecordInputFields sameFingerprint = documented;
    sameFingerprint.supportingDocuments.append(
        MortgageSourceDocument::create(id(64), id(65), QString(64, u'b')).value());
    EXPECT_FALSE(valid(sameFingerprint));
    // The source's own attachment among the supporting documents must be the same revision.
    MortgageRecordInputFields sourceAgain = documented;
    sourceAgain.supportingDocuments.append(
        MortgageSourceDocument::create(id(60), id(66), QString(64, u'c')).value());
    EXPECT_FALSE(valid(sourceAgain));
    sourceAgain.supportingDocuments.last() =
        MortgageSourceDocument::create(id(60), id(61), QString(64, u'a')).value();
    EXPECT_TRUE(valid(sourceAgain));
    MortgageRecordInputFields many = documented;
    many.supportingDocuments.clear();
    for (int n = 0; n < 25; ++n) {
        many.supportingDocuments.append(
            MortgageSourceDocument::create(id(100 + n), id(200 + n),
                                           QStringLiteral("%1").arg(n, 64, 10, QChar(u'0')))
                .value());
    }
    EXPECT_FALSE(valid(many));
    many.supportingDocuments.removeLast();
    EXPECT_TRUE(valid(many));

    MortgageRecordInputFields reported = monthlyFields();
    reported.amountEvidence = Evidence::reportedCost;
    EXPECT_FALSE(valid(reported));
    MortgageRecordInputFields reportedOnStatement = monthlyFields();
    reportedOnStatement.categories = {tax("2024-01-01", "2024-12-31", 5)};
    EXPECT_FALSE(valid(reportedOnStatement));
    MortgageRecordInputFields paidReport = yearly({MortgageCategoryAmount(
        1000, Category::propertyTax, date("2024-12-31"), date("2024-01-01"), Evidence::reportedCost,
        id(5), QString(), {.paymentDate = date("2024-06-01")})});
    EXPECT_FALSE(valid(paidReport));

    MortgageRecordInputFields share = monthlyFields();
    share.monthlyRentalShare = MortgageMonthlyRentalShare(MortgageRentalUseMethod::rentedNights);
    EXPECT_FALSE(valid(share));  // no cost month and no due month
    share.costMonth = date("2024-03-01");
    EXPECT_TRUE(valid(share));
    share.amountEvidence = Evidence::yearToDate;
    EXPECT_FALSE(valid(share));
    MortgageRecordInputFields yearlyShare = yearly({});
    yearlyShare.monthlyRentalShare = share.monthlyRentalShare;
    EXPECT_FALSE(valid(yearlyShare));
    MortgageRecordInputFields yearlyMonth = yearly({});
    yearlyMonth.costMonth = date("2024-03-01");
    EXPECT_FALSE(valid(yearlyMonth));

    // Yearly rental shares name a countable amount and keep their areas inside its coverage.
    const MortgageCategoryAmount amount = tax("2024-01-01", "2024-12-31", 5);
    const auto annual = [](const char* range) {
        return MortgageAnnualRentalShare(
            MortgageMonthlyRentalShare(MortgageRentalUseMethod::area),
            {{QString::fromLatin1(range),
              MortgageMonthlyRentalShare(MortgageRentalUseMethod::area, std::nullopt,
                                         QStringLiteral("1"), QStringLiteral("2"))}});
    };
    MortgageRecordInputFields shares = yearly({amount});
    shares.annualRentalShares = {{amount.key(), annual("2024-01-01/2024-06-30")}};
    EXPECT_TRUE(mortgageAnnualRentalSharesValid(MortgageRecordInput(shares)));
    EXPECT_TRUE(valid(shares));
    shares.annualRentalShares = {{amount.key(), annual("2023-12-31/2024-06-30")}};
    EXPECT_FALSE(mortgageAnnualRentalSharesValid(MortgageRecordInput(shares)));
    shares.annualRentalShares = {
        {QStringLiteral("propertyTax:unknown"), annual("2024-01-01/2024-06-30")}};
    EXPECT_FALSE(mortgageAnnualRentalSharesValid(MortgageRecordInput(shares)));
    MortgageRecordInputFields estimated =
        yearly({tax("2024-01-01", "2024-12-31", 5, Category::propertyTax, Evidence::estimate)});
    estimated.annualRentalShares = {
        {estimated.categories[0].key(), annual("2024-01-01/2024-06-30")}};
    EXPECT_FALSE(mortgageAnnualRentalSharesValid(MortgageRecordInput(estimated)));
    MortgageRecordInputFields statementShares = monthlyFields();
    statementShares.annualRentalShares = {{amount.key(), annual("2024-01-01/2024-06-30")}};
    EXPECT_FALSE(mortgageAnnualRentalSharesValid(MortgageRecordInput(statementShares)));

    MortgageRecordInputFields withoutIssueDate = yearly({amount});
    withoutIssueDate.annualEntryOrigin = MortgageAnnualEntryOrigin::documentWithoutIssueDate;
    EXPECT_FALSE(mortgageAnnualEntryValid(MortgageRecordInput(withoutIssueDate)));
    withoutIssueDate.sourceAttachmentId = id(60);
    withoutIssueDate.sourceRevisionId = id(61);
    withoutIssueDate.sourceFingerprint = QString(64, u'a');
    EXPECT_TRUE(mortgageAnnualEntryValid(MortgageRecordInput(withoutIssueDate)));
    MortgageRecordInputFields manualWithSource = withoutIssueDate;
    manualWithSource.annualEntryOrigin = MortgageAnnualEntryOrigin::manualCosts;
    EXPECT_FALSE(mortgageAnnualEntryValid(MortgageRecordInput(manualWithSource)));
}

TEST(MortgageRecordsTest, CommandCopiesAndObligationTargets) {
    const Instant at = instant("2024-03-15T10:00:00Z");
    SaveMortgageRecordCommand command{id(3),  id(90), at, MortgageRecordInput(monthlyFields()),
                                      id(70), id(71), 4,  MortgageAutomaticLoanMatch::existing(3)};
    command.newAnnualPolicyIds = {id(72)};
    command.sharedAnnualSourceRecordIds = {id(70), id(73)};
    command.costDefaultChanges = {
        {PropertyCostCategory::monthlyMortgage,
         PropertyCostCategoryOverride{.reimbursement = true, .includePrincipal = false}}};
    const SaveMortgageRecordCommand reviewed =
        command.withMonthlyDuplicateReview(QString(64, u'f'));
    EXPECT_TRUE(reviewed.requireMonthlyDuplicateReview);
    EXPECT_EQ(reviewed.reviewedDuplicateFingerprint, QString(64, u'f'));
    EXPECT_FALSE(command.requireMonthlyDuplicateReview);
    EXPECT_EQ(reviewed.id, command.id);
    EXPECT_EQ(reviewed.proposedId, command.proposedId);
    EXPECT_EQ(reviewed.expectedRevision, command.expectedRevision);
    EXPECT_EQ(reviewed.automaticLoanMatch, command.automaticLoanMatch);
    EXPECT_EQ(reviewed.newAnnualPolicyIds, command.newAnnualPolicyIds);
    EXPECT_EQ(reviewed.sharedAnnualSourceRecordIds, command.sharedAnnualSourceRecordIds);
    EXPECT_EQ(reviewed.costDefaultChanges, command.costDefaultChanges);
    EXPECT_EQ(reviewed.input.toJsonText(), command.input.toJsonText());

    EXPECT_NE(MortgageAutomaticLoanMatch{}, MortgageAutomaticLoanMatch::existing(3));
    EXPECT_EQ(MortgageAutomaticLoanMatch::existing(3).version, std::optional<int>(3));
    EXPECT_FALSE(MortgageAutomaticLoanMatch{}.version.has_value());

    MortgageObligationRecord obligation{id(80),
                                        id(3),
                                        std::nullopt,
                                        id(2),
                                        QStringLiteral("USD"),
                                        MortgageObligationKind::loan,
                                        QStringLiteral("Loan"),
                                        1,
                                        at,
                                        at,
                                        std::nullopt,
                                        std::nullopt,
                                        std::nullopt,
                                        false};
    EXPECT_EQ(obligation.singlePropertyId().error().message(),
              QStringLiteral("mortgage_property_projection_required"));
    EXPECT_EQ(obligation.target()->kind, MortgageTargetKind::building);
    obligation.buildingGroupId.reset();
    obligation.propertyId = id(21);
    EXPECT_EQ(obligation.singlePropertyId().value(), id(21));
    EXPECT_EQ(obligationKindOf(MortgageCostCategory::propertyInsurance),
              MortgageObligationKind::propertyInsurance);
    EXPECT_EQ(base::enumDiagnosticText(MortgageRecordState::archived),
              QStringLiteral("MortgageRecordState.archived"));
}

MortgageRecord saved(int n, MortgageRecordInputFields f,
                     MortgageRecordState state = MortgageRecordState::active) {
    return MortgageRecord{id(n),
                          id(3),
                          2,
                          state,
                          MortgageRecordInput(std::move(f)),
                          instant("2024-01-01T00:00:00Z"),
                          instant("2024-01-01T00:00:00Z")};
}

TEST(MortgageDuplicateMatchTest, FindsDocumentMonthAndYearlyOverlaps) {
    MortgageRecordInputFields mine = monthlyFields();
    mine.costMonth = date("2024-03-01");
    mine.sourceFingerprint = QString(64, u'a');

    MortgageRecordInputFields building = monthlyFields();
    building.propertyId.reset();
    building.buildingGroupId = id(2);
    building.paymentDate = date("2024-03-20");
    building.buildingComponents = {};
    MortgageRecordInputFields deleted = yearly({});
    deleted.sourceAttachmentId = id(60);
    deleted.sourceRevisionId = id(61);
    deleted.sourceFingerprint = QString(64, u'b');
    deleted.supportingDocuments = {
        MortgageSourceDocument::create(id(62), id(63), QString(64, u'a')).value()};
    MortgageRecordInputFields euro = monthlyFields();
    euro.currencyCode = QStringLiteral("EUR");

    // The building record shares listing 21 through a rental choice.
    MortgageRecordInputFields sharing = building;
    sharing.statementDate = date("2024-03-25");
    const BuildingCostSnapshot snapshot(
        BuildingCostReview::create(
            id(41), id(42), id(2), 1, 1, 1, 100, QStringLiteral("USD"), date("2024-03-01"),
            date("2024-03-31"),
            {BuildingCostSlice::create(date("2024-03-01"), date("2024-03-31"), 100, {id(21)}, true)
                 .value()})
            .value(),
        configuration({layout(31, 1, "0001-01-01")}), 0, QString(64, u'e'));
    sharing.buildingComponents = {
        {QStringLiteral("monthly.interest"),
         MortgageBuildingComponent{
             snapshot, {{id(21), MortgageMonthlyRentalShare(MortgageRentalUseMethod::area)}}}}};

    MortgageRecordInputFields archived = mine;
    archived.sourceFingerprint.reset();
    const QList<MortgageRecord> records = {saved(71, deleted, MortgageRecordState::deleted),
                                           saved(72, sharing),
                                           saved(73, archived, MortgageRecordState::archived),
                                           saved(74, euro),
                                           saved(75, building),
                                           saved(76, mine)};
    const auto matches = findMortgageDuplicateMatches(MortgageRecordInput(mine), records, {id(76)});
    ASSERT_TRUE(matches.has_value());
    ASSERT_EQ(matches->size(), 2);
    EXPECT_EQ((*matches)[0].record.id, id(72));  // newest statement first
    EXPECT_EQ((*matches)[0].reason,
              QStringLiteral("A mortgage statement already covers 2024-03 for this rental "
                             "listing or an overlapping building share."));
    EXPECT_FALSE((*matches)[0].mustUseExisting);
    EXPECT_EQ((*matches)[1].record.id, id(71));
    EXPECT_TRUE((*matches)[1].mustUseExisting);

    QList<MortgageDuplicateMatch> reversed = *matches;
    std::reverse(reversed.begin(), reversed.end());
    reversed[0].mustUseExisting = !reversed[0].mustUseExisting;
    EXPECT_EQ(mortgageDuplicateFingerprint(reversed), mortgageDuplicateFingerprint(*matches));
    EXPECT_NE(mortgageDuplicateFingerprint({}), mortgageDuplicateFingerprint(*matches));
    EXPECT_TRUE(findMortgageDuplicateMatches(MortgageRecordInput(mine), {}, {})->isEmpty());
}

TEST(MortgageDuplicateMatchTest, YearlyCostsPairByCategoryAndOverlap) {
    const MortgageRecordInput input(yearly({tax("2024-01-01", "2024-12-31", 5)}));
    const auto match = [&](MortgageCategoryAmount other) {
        const auto found =
            findMortgageDuplicateMatches(input, {saved(80, yearly({std::move(other)}))}, {});
        return found->isEmpty() ? std::optional<bool>() : (*found)[0].mustUseExisting;
    };
    EXPECT_EQ(match(tax("2024-07-01", "2025-06-30", 6)), std::optional<bool>(false));
    EXPECT_EQ(match(tax("2024-07-01", "2025-06-30", 5)), std::optional<bool>(true));
    EXPECT_EQ(match(tax("2024-07-01", "2025-06-30", 5, Category::propertyInsurance)), std::nullopt);
    EXPECT_EQ(match(tax("2025-01-01", "2025-06-30", 5)), std::nullopt);
}

}  // namespace
}  // namespace corvel::domain
