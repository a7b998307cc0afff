#include "corvel_engine/distribution/expense_category_distribution_engine.h"

#include "corvel_engine/operational/operational_metrics_engine.h"
#include "corvel_engine/scalars/scalar_bounds.h"
#include "corvel_engine/version/fingerprint_digest.h"

#include <algorithm>

namespace corvel::engine {

namespace {

struct CalculatedCategory {
    ExpenseCategoryDescriptor descriptor;
    FinancialMetricResult result;

    const Money* money() const {
        const std::optional<FinancialValue>& value = result.value();
        return value && value->asMoney() ? &value->asMoney()->money() : nullptr;
    }
};

int severity(const QString& code) {
    if (code == QLatin1StringView("overflow") || code == QLatin1StringView("mixed_currency")) {
        return 5;
    }
    if (code == QLatin1StringView("unavailable")) {
        return 4;
    }
    if (code == QLatin1StringView("incomplete_rental_use") ||
        code == QLatin1StringView("nightly_incomplete")) {
        return 3;
    }
    if (code == QLatin1StringView("partial") || code == QLatin1StringView("partial_period") ||
        code == QLatin1StringView("shared_costs_excluded")) {
        return 2;
    }
    if (code == QLatin1StringView("complete") || code == QLatin1StringView("true_zero")) {
        return 0;
    }
    return 1;
}

QString hashedRowId(const QString& text) {
    return QStringLiteral("category-row:") + fingerprintDigest(text).left(32);
}

OperationalMetricResult<OperationalMetricsRequest> categoryRequest(
    const ExpenseCategoryDistributionRequest& request, const ExpenseCategoryDescriptor& category) {
    const OperationalMetricsRequest& templ = request.templateRequest();
    const FinancialMetricRequest& metric = templ.metricRequest();
    const FinanceContractResult<FinancialMetricRequest> metricRequest =
        FinancialMetricRequest::create(
            metric.basis(), metric.calculationVersion(), QStringLiteral("selected_category_cost"),
            QStringLiteral("category-request:") +
                fingerprintDigest(request.distributionId() + u':' + category.categoryId()).left(32),
            metric.requestedPeriod(), metric.resolvedPeriod(), metric.scope(),
            category.categoryId());
    if (!metricRequest) {
        return operationalRejected(OperationalMetricFailureCode::invalidInput,
                                   "expense_category_distribution_metric_request",
                                   {category.categoryId()});
    }
    return OperationalMetricsRequest::create(templ.currency(), templ.financialCoverage(),
                                             *metricRequest, templ.nightlyAccommodationCoverage(),
                                             templ.querySnapshotId());
}

ExpenseCategoryDistributionRow individualRow(const CalculatedCategory& calculated) {
    const QString& categoryId = calculated.descriptor.categoryId();
    const QString& resultId = calculated.result.resultId();
    const Money* money = calculated.money();
    return ExpenseCategoryDistributionRow(ExpenseCategoryDistributionRowFields{
        .rowId = hashedRowId(categoryId + u':' + resultId),
        .categoryId = categoryId,
        .label = calculated.descriptor.displayLabel(),
        .displayOrder = calculated.descriptor.displayOrder(),
        .isOther = false,
        .amount = money ? std::optional<Money>(*money) : std::nullopt,
        .qualityCode = calculated.result.quality().code(),
        .sourceCategoryIds = {categoryId},
        .sourceResultIds = {resultId},
        .contributions = calculated.result.contributions(),
        .exclusions = calculated.result.exclusions()});
}

OperationalMetricResult<ExpenseCategoryDistributionRow> otherRow(
    const ExpenseCategoryDistributionRequest& request, const QList<CalculatedCategory>& folded) {
    QList<QString> categoryIds;
    QList<QString> resultIds;
    QList<QString> qualities;
    QList<FinancialTrace> contributions;
    QList<FinancialTrace> exclusions;
    bool allHaveMoney = true;
    base::BigInteger sum = 0;
    for (const CalculatedCategory& calculated : folded) {
        categoryIds.append(calculated.descriptor.categoryId());
        resultIds.append(calculated.result.resultId());
        qualities.append(calculated.result.quality().code());
        contributions += calculated.result.contributions();
        exclusions += calculated.result.exclusions();
        if (const Money* money = calculated.money()) {
            sum += toBigInt(money->minorUnits());
        } else {
            allHaveMoney = false;
        }
    }
    std::optional<Money> amount;
    if (allHaveMoney) {
        const ScalarResult<Money> total =
            Money::fromBigIntMinorUnits(request.templateRequest().currency(), sum,
                                        QStringLiteral("expense_category_distribution_other_sum"));
        if (!total) {
            return operationalRejected(OperationalMetricFailureCode::overflow,
                                       "expense_category_distribution_other_sum");
        }
        amount = *total;
    }
    return ExpenseCategoryDistributionRow(ExpenseCategoryDistributionRowFields{
        .rowId = hashedRowId(request.distributionId() + QStringLiteral(":other:") +
                             categoryIds.join(u',')),
        .categoryId = std::nullopt,
        .label = QStringLiteral("Other"),
        .displayOrder = folded.first().descriptor.displayOrder(),
        .isOther = true,
        .amount = amount,
        .qualityCode = ExpenseCategoryDistributionEngine::worstQuality(qualities),
        .sourceCategoryIds = categoryIds,
        .sourceResultIds = resultIds,
        .contributions = contributions,
        .exclusions = exclusions});
}

}  // namespace

QString ExpenseCategoryDistributionEngine::worstQuality(const QList<QString>& codes) {
    if (codes.isEmpty()) {
        return QStringLiteral("true_zero");
    }
    QString worst = codes.first();
    for (const QString& code : codes) {
        const int a = severity(code);
        const int b = severity(worst);
        if (a > b || (a == b && code < worst)) {
            worst = code;
        }
    }
    return worst;
}

OperationalMetricResult<ExpenseCategoryDistribution> ExpenseCategoryDistributionEngine::calculate(
    const QList<CoreFinancialContribution>& contributions,
    const ExpenseCategoryDistributionRequest& request) {
    QList<CalculatedCategory> kept;
    for (const ExpenseCategoryDescriptor& category : request.categories()) {
        const OperationalMetricResult<OperationalMetricsRequest> perCategory =
            categoryRequest(request, category);
        if (!perCategory) {
            return std::unexpected(perCategory.error());
        }
        OperationalMetricResult<OperationalMetricCalculation> calculation =
            OperationalMetricsEngine::calculate(contributions, *perCategory);
        if (!calculation) {
            return std::unexpected(calculation.error());
        }
        CalculatedCategory calculated{category, calculation->metricResult()};
        const QString& quality = calculated.result.quality().code();
        const bool cleanZero =
            calculated.money() && calculated.money()->minorUnits() == 0 &&
            (quality == QLatin1StringView("complete") || quality == QLatin1StringView("true_zero"));
        if (!cleanZero) {
            kept.append(std::move(calculated));
        }
    }
    const auto magnitude = [](const CalculatedCategory& c) {
        const Money* money = c.money();
        return money ? base::BigInteger(abs(toBigInt(money->minorUnits()))) : base::BigInteger(-1);
    };
    std::sort(kept.begin(), kept.end(),
              [&](const CalculatedCategory& a, const CalculatedCategory& b) {
                  const base::BigInteger ma = magnitude(a);
                  const base::BigInteger mb = magnitude(b);
                  if (ma != mb) {
                      return ma > mb;
                  }
                  return a.descriptor.categoryId() < b.descriptor.categoryId();
              });

    QList<ExpenseCategoryDistributionRow> rows;
    QList<QString> qualities;
    for (const CalculatedCategory& calculated : kept) {
        qualities.append(calculated.result.quality().code());
    }
    const qsizetype limit = request.visibleCategoryLimit();
    const qsizetype individual = kept.size() > limit ? limit - 1 : kept.size();
    for (qsizetype i = 0; i < individual; ++i) {
        rows.append(individualRow(kept[i]));
    }
    if (kept.size() > limit) {
        OperationalMetricResult<ExpenseCategoryDistributionRow> other =
            otherRow(request, kept.mid(individual));
        if (!other) {
            return std::unexpected(other.error());
        }
        rows.append(std::move(*other));
    }
    ExpenseCategoryDistribution unsealed(QString(), request, rows, worstQuality(qualities));
    return ExpenseCategoryDistribution(compactJsonDigest(unsealed.toJson(false)), request,
                                       std::move(rows), unsealed.qualityCode());
}

}  // namespace corvel::engine
