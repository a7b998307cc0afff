#pragma once

// Builders of core contributions for the metric engine tests.

#include "corvel_engine/contributions/core_financial_contribution.h"
#include "corvel_engine/rental_use/rental_use_versions.h"
#include "corvel_engine/rounding/money_rounding.h"
#include "corvel_engine/tests/support/finance_fixtures.h"

#include <QList>
#include <QString>

#include <optional>
#include <random>

namespace corvel::engine::fixtures {

struct ContributionShape {
    QString id;
    ScopeContributionIdentity identity = ScopeContributionIdentity::portfolioOriginal;
    QString treatment = "operating_expense";
    std::int64_t amount = 10000;
    std::optional<LocalDate> date = fixtures::date(2024, 1, 10);
    std::optional<QString> property = std::nullopt;
    std::optional<QString> group = std::nullopt;
    std::optional<QString> line = std::nullopt;
    std::optional<QString> recordId = std::nullopt;
    std::optional<InclusiveDateRange> coverage = std::nullopt;
    CoreContributionState state = CoreContributionState::accepted;
    bool archived = false;
    QString recordType = "expense_record";
    std::optional<RevenueComponent> revenueComponent = std::nullopt;
    std::optional<QString> category = std::nullopt;
    std::optional<QString> component = std::nullopt;
    CoreContributionUsage usage = CoreContributionUsage::normal;
    CoreCashMovementPolicy policy = CoreCashMovementPolicy::treatmentDefault;
    std::optional<StageBRentalUseResult> stageB = std::nullopt;
    const char* currencyCode = "USD";
    QString portfolio = "pf1";
    QList<QString> sourceIds = {};
};

inline CoreMetricResult<CoreFinancialContribution> tryContribution(const ContributionShape& s) {
    ScopeContributionProjectionOptions options{
        .allocationLineId = s.line, .groupId = s.group, .propertyId = s.property};
    if (s.identity == ScopeContributionIdentity::allocationShare) {
        options.committedTargetSnapshot =
            CommittedAllocationTargetSnapshot::create(1, {*s.property, "p9"}, "snap-1",
                                                      CommittedTargetKind::selectedProperties)
                .value();
    }
    const ScopeContributionProjection projection =
        ScopeContributionProjection::create(s.id, s.identity, s.recordId.value_or(s.id),
                                            s.portfolio, options)
            .value();
    return CoreFinancialContribution::create(
        CoreFinancialContributionFields{.amount = money(s.amount, s.currencyCode),
                                        .effectiveDate = s.coverage ? std::nullopt : s.date,
                                        .propertyArchived = s.archived,
                                        .recordType = s.recordType,
                                        .projection = projection,
                                        .sourceIds = s.sourceIds,
                                        .state = s.state,
                                        .treatmentId = s.treatment,
                                        .cashMovementPolicy = s.policy,
                                        .categoryId = s.category,
                                        .componentId = s.component,
                                        .coveragePeriod = s.coverage,
                                        .revenueComponent = s.revenueComponent,
                                        .stageBResult = s.stageB,
                                        .usage = s.usage});
}

inline CoreFinancialContribution contribution(const ContributionShape& s) {
    return tryContribution(s).value();
}

// A request with no inputs to carry a stored result's source amount: a direct
// expense, or its allocation line when `line` is given.
inline StageBCalculationRequest stageBRequest(const QString& recordId, const QString& propertyId,
                                              std::int64_t amount,
                                              std::optional<QString> line = std::nullopt) {
    const StageBSourceAmount source =
        StageBSourceAmount::create({.allocationLineId = line,
                                    .amount = money(amount),
                                    .layer = line ? StageBSourceLayer::stageAAllocationShare
                                                  : StageBSourceLayer::directPropertyOriginal,
                                    .originalExpenseId = recordId,
                                    .propertyId = propertyId,
                                    .sourceAmountId = line.value_or(recordId)})
            .value();
    const StageBMethodConfirmation confirmation =
        StageBMethodConfirmation::create(
            {.authorId = "local-user",
             .confirmationId = "confirm-1",
             .confirmedAt = UtcAuditInstant::parse("2024-01-31T12:00:00Z").value(),
             .method = StageBMethod::noReduction100Percent})
            .value();
    return StageBCalculationRequest::create({.calculationVersion = stageBRentalUseVersion(),
                                             .method = StageBMethod::noReduction100Percent,
                                             .methodConfirmation = confirmation,
                                             .requestId = "request-" + recordId,
                                             .source = source})
        .value();
}

// A stored rental-use result of a direct-property expense with the given share in
// percent, or without rounded amounts when `share` is empty.
inline StageBRentalUseResult stageB(const QString& recordId, const QString& propertyId,
                                    std::int64_t amount, std::optional<int> sharePercent,
                                    StageBCalculationState state = StageBCalculationState::complete,
                                    std::optional<QString> line = std::nullopt) {
    std::optional<BoundedMoneyRoundingResult> rounded;
    if (sharePercent) {
        rounded = MoneyRounding::multiplyByBoundedFactor(
                      CalculationVersionRegistry::moneyTypes(),
                      ExactRatio::create(*sharePercent, 100).value(), money(amount))
                      .value();
    }
    return StageBRentalUseResult(
        StageBRentalUseResultFields{.resultId = "stage-b-result:" + recordId,
                                    .resultFingerprint = QString(64, QChar(u'a')),
                                    .request = stageBRequest(recordId, propertyId, amount, line),
                                    .state = state,
                                    .qualityCode = "complete",
                                    .rounding = rounded,
                                    .profileIds = {"profile-1"},
                                    .stayIds = {"stay-1", "stay-2"},
                                    .overrideIds = {"override-1"}});
}

template <typename T>
QList<T> shuffled(QList<T> items, unsigned seed) {
    std::mt19937 generator(seed);
    std::shuffle(items.begin(), items.end(), generator);
    return items;
}

}  // namespace corvel::engine::fixtures
