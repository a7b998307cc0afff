#include "corvel_engine/distribution/expense_category_distribution_engine.h"
#include "corvel_engine/tests/support/operational_builders.h"

#include <gtest/gtest.h>

namespace corvel::engine {
namespace {

using namespace fixtures;

ExpenseCategoryDescriptor descriptor(const QString& id, int order = 0, const QString& label = {}) {
    return ExpenseCategoryDescriptor::create(false, id, label.isEmpty() ? id.toUpper() : label,
                                             order)
        .value();
}

OperationalMetricsRequest distributionTemplate() {
    return operationalRequest({.metric = {.metricId = "selected_category_cost",
                                          .basis = FinancialBasis::recordedCost,
                                          .categoryId = QStringLiteral("placeholder")}});
}

ExpenseCategoryDistribution distribute(const QList<CoreFinancialContribution>& contributions,
                                       const QList<ExpenseCategoryDescriptor>& categories) {
    const auto request =
        ExpenseCategoryDistributionRequest::create(categories, "dist-1", distributionTemplate())
            .value();
    return ExpenseCategoryDistributionEngine::calculate(contributions, request).value();
}

QList<QString> rowSummary(const ExpenseCategoryDistribution& distribution) {
    QList<QString> rows;
    for (const auto& row : distribution.rows()) {
        rows.append(row.label() + "=" +
                    (row.amount() ? QString::number(row.amount()->minorUnits()) : QString("none")) +
                    "@" + QString::number(row.displayOrder()) + ":" + row.qualityCode());
    }
    return rows;
}

TEST(ExpenseCategoryDistributionTest, SevenCategoriesFoldTheSmallestTwo) {
    QList<CoreFinancialContribution> costs;
    QList<ExpenseCategoryDescriptor> categories;
    const QList<int> amounts{70, 60, 50, 40, 30, 20, 10};
    for (qsizetype i = 0; i < amounts.size(); ++i) {
        const QString id = QStringLiteral("cat-%1").arg(i);
        costs.append(contribution({.id = "c" + id, .amount = amounts[i], .category = id}));
        categories.append(descriptor(id, 10 - static_cast<int>(i)));
    }
    const ExpenseCategoryDistribution seven = distribute(costs, categories);
    EXPECT_EQ(rowSummary(seven), (QList<QString>{"CAT-0=70@10:complete", "CAT-1=60@9:complete",
                                                 "CAT-2=50@8:complete", "CAT-3=40@7:complete",
                                                 "CAT-4=30@6:complete", "Other=30@5:complete"}));
    const auto& other = seven.rows().last();
    EXPECT_TRUE(other.isOther());
    EXPECT_FALSE(other.categoryId().has_value());
    EXPECT_EQ(other.sourceCategoryIds(), (QList<QString>{"cat-5", "cat-6"}));
    EXPECT_EQ(other.contributions().size(), 2);
    EXPECT_EQ(seven.resultIds().size(), 7);
    EXPECT_EQ(seven.qualityCode(), "complete");
    EXPECT_TRUE(seven.rows().first().rowId().startsWith("category-row:"));

    costs.removeLast();
    categories.removeLast();
    const ExpenseCategoryDistribution six = distribute(costs, categories);
    EXPECT_EQ(six.rows().size(), 6);
    EXPECT_FALSE(six.rows().last().isOther());
}

TEST(ExpenseCategoryDistributionTest, ZerosRefundsAndEmptyInput) {
    const QList<CoreFinancialContribution> costs{
        contribution({.id = "a", .amount = 50, .category = "supplies"}),
        contribution({.id = "b", .amount = -80, .category = "refunds"}),
        contribution({.id = "c", .amount = 0, .category = "zero"}),
        contribution({.id = "d",
                      .amount = 0,
                      .state = CoreContributionState::unreviewed,
                      .category = "doubtful"}),
    };
    const ExpenseCategoryDistribution distribution =
        distribute(costs, {descriptor("supplies"), descriptor("refunds"), descriptor("zero"),
                           descriptor("doubtful"), descriptor("unused")});
    EXPECT_EQ(rowSummary(distribution),
              (QList<QString>{"REFUNDS=-80@0:complete", "SUPPLIES=50@0:complete",
                              "DOUBTFUL=0@0:partial"}));
    EXPECT_EQ(distribution.qualityCode(), "partial");

    const ExpenseCategoryDistribution empty = distribute(costs, {});
    EXPECT_TRUE(empty.rows().isEmpty());
    EXPECT_EQ(empty.qualityCode(), "true_zero");
}

TEST(ExpenseCategoryDistributionTest, OtherRowWithoutAnAmountAndSharedTraces) {
    QList<CoreFinancialContribution> costs;
    QList<ExpenseCategoryDescriptor> categories;
    for (int i = 0; i < 5; ++i) {
        const QString id = QStringLiteral("big-%1").arg(i);
        costs.append(contribution({.id = "c" + id, .amount = 1000 + i, .category = id}));
        categories.append(descriptor(id));
    }
    // A net payout without a category is traced by both the uncategorised and
    // the platform-fee category; both fold into "Other".
    costs.append(contribution({.id = "payout",
                               .treatment = "net_rental_payout",
                               .amount = 5,
                               .recordType = "income_record"}));
    costs.append(contribution(
        {.id = "fee", .treatment = "platform_fee", .amount = 7, .recordType = "income_record"}));
    costs.append(contribution({.id = "loose", .amount = 3}));
    categories.append(descriptor("dashboard.platform_fees"));
    categories.append(descriptor("dashboard.uncategorized"));
    const ExpenseCategoryDistribution distribution = distribute(costs, categories);
    ASSERT_EQ(distribution.rows().size(), 6);
    const auto& other = distribution.rows().last();
    EXPECT_EQ(other.amount(), money(10));
    EXPECT_EQ(other.qualityCode(), "partial");  // the payout hides its gross
    int payoutTraces = 0;
    for (const FinancialTrace& trace : other.exclusions()) {
        payoutTraces += trace.recordId() == "payout" ? 1 : 0;
    }
    EXPECT_EQ(payoutTraces, 1);

    // Unknown coverage leaves every category without an amount.
    auto unknownTemplate =
        OperationalMetricsRequest::create(currency(), CoreInputCoverage::unknown,
                                          distributionTemplate().metricRequest(),
                                          NightlyAccommodationCoverage::exact, "snapshot-1")
            .value();
    const auto unknown =
        ExpenseCategoryDistributionEngine::calculate(
            costs, ExpenseCategoryDistributionRequest::create(categories, "dist-1", unknownTemplate)
                       .value())
            .value();
    EXPECT_FALSE(unknown.rows().last().amount().has_value());
    EXPECT_EQ(unknown.rows().last().qualityCode(), "unavailable");
    EXPECT_EQ(unknown.qualityCode(), "unavailable");
}

TEST(ExpenseCategoryDistributionTest, DescriptorsAndRequests) {
    const auto b2 = ExpenseCategoryDescriptor::create(false, "x1", "b", 2).value();
    const auto bigB1 = ExpenseCategoryDescriptor::create(false, "x2", "B", 1).value();
    const auto a1 = ExpenseCategoryDescriptor::create(false, "x3", "  a ", 1).value();
    EXPECT_EQ(a1.displayLabel(), "a");
    const auto request =
        ExpenseCategoryDistributionRequest::create({b2, bigB1, a1}, "d", distributionTemplate())
            .value();
    QList<QString> labels;
    for (const auto& c : request.categories()) {
        labels.append(c.displayLabel());
    }
    EXPECT_EQ(labels, (QList<QString>{"a", "B", "b"}));
    EXPECT_EQ(request.toJson().value("visible_category_limit"), base::JsonValue(6));

    EXPECT_FALSE(ExpenseCategoryDistributionRequest::create({b2, b2}, "d", distributionTemplate()));
    EXPECT_FALSE(ExpenseCategoryDistributionRequest::create({b2}, "_d", distributionTemplate()));
    EXPECT_FALSE(ExpenseCategoryDistributionRequest::create(
        {b2}, "d", operationalRequest({.metric = {.metricId = "booked_nights"}})));
    EXPECT_EQ(ExpenseCategoryDescriptor::create(false, "x", QString(121, QChar(u'a')), 0).error(),
              OperationalMetricFailure(OperationalMetricFailureCode::invalidInput,
                                       "expense_category_descriptor_create", {"x"}));
    EXPECT_EQ(ExpenseCategoryDescriptor::create(false, "x y", "label", 0).error().safeIds(),
              QList<QString>{});
    EXPECT_FALSE(ExpenseCategoryDescriptor::create(false, "x", "   ", 0));
    EXPECT_FALSE(ExpenseCategoryDescriptor::create(false, "x", "label", -1));
}

TEST(ExpenseCategoryDistributionTest, FingerprintFollowsContentNotOrder) {
    QList<CoreFinancialContribution> costs;
    QList<ExpenseCategoryDescriptor> categories;
    for (int i = 0; i < 8; ++i) {
        const QString id = QStringLiteral("cat-%1").arg(i);
        costs.append(contribution({.id = "c" + id, .amount = 100 * (i + 1), .category = id}));
        costs.append(contribution({.id = "d" + id, .amount = 7, .category = id}));
        categories.append(descriptor(id, i % 3));
    }
    const ExpenseCategoryDistribution reference = distribute(costs, categories);
    const QByteArray bytes = base::writeCompactJson(reference.toJson());
    for (unsigned seed = 1; seed <= 20; ++seed) {
        const ExpenseCategoryDistribution again =
            distribute(shuffled(costs, seed), shuffled(categories, seed + 50));
        ASSERT_EQ(base::writeCompactJson(again.toJson()), bytes) << seed;
    }
    costs[2] = contribution({.id = "ccat-1", .amount = 201, .category = "cat-1"});
    EXPECT_NE(distribute(costs, categories).distributionFingerprint(),
              reference.distributionFingerprint());
}

}  // namespace
}  // namespace corvel::engine
