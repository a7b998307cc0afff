#include "corvel_base/crypto/sha256.h"
#include "corvel_engine/core_metrics/core_metrics_engine.h"
#include "corvel_engine/results/json_digest_writer.h"
#include "corvel_engine/tests/support/varied_contributions.h"
#include "corvel_engine/version/fingerprint_digest.h"

#include <gtest/gtest.h>

// Whole outputs of the core metrics engine over large generated inputs, pinned
// as digests: any change to a result, trace, decision or fingerprint byte shows.
namespace corvel::engine {
namespace {

using namespace fixtures;

QList<QString> pinnedScopeProperties() {
    return {"p0", "p1", "p2", "p3", "p4"};
}

CoreMetricResult<CoreFinancialMetricCalculation> calculatePinned(
    const QList<CoreFinancialContribution>& contributions, const MetricRequestShape& shape) {
    const CoreMetricsRequest request =
        CoreMetricsRequest::create(currency(), CoreInputCoverage::complete, metricRequest(shape),
                                   "snapshot-1")
            .value();
    return CoreMetricsEngine::calculate(contributions, request);
}

TEST(CoreMetricsPinnedOutputTest, HundredThousandContributions) {
    const auto contributions = variedContributions(100'000, 2024, 1, 11);
    const auto calculation =
        calculatePinned(contributions, {.metricId = "operating_result",
                                        .basis = FinancialBasis::recordedCost,
                                        .scope = portfolioScope(pinnedScopeProperties()),
                                        .start = date(2024, 2, 10),
                                        .end = date(2024, 11, 20)})
            .value();
    JsonDigestWriter full;
    calculation.writeJson(full);
    EXPECT_EQ(calculation.resultFingerprint().toStdString(),
              "5d354f14ec2af551e793097baa2e96758fbbaaf73528f3b596651dcc61aa7aa3");
    EXPECT_EQ(full.finishHex().toStdString(),
              "ea00ed448f40212ac6ae2611b3d82c19a591d3f477082b520b2fcd28a214bf1b");
}

// Every metric under each basis and kind of scope, over one smaller input: the
// digest of each full document (or of the refusal) in turn.
TEST(CoreMetricsPinnedOutputTest, EveryMetricBasisAndScope) {
    const auto contributions = variedContributions(3'000, 2023, 2, 23);
    const QList<std::pair<const char*, ResolvedFinancialScope>> scopes{
        {"portfolio", portfolioScope(pinnedScopeProperties(), ArchiveRule::includeArchived)},
        {"property", propertyScope("p1")},
        {"group", groupScope("g1", {"p0", "p1"})},
    };
    QByteArray digests;
    for (const QString& metricId : CoreMetricsRequest::coreMetricIds()) {
        for (const FinancialBasis basis :
             {FinancialBasis::basisIndependent, FinancialBasis::recordedCost,
              FinancialBasis::rentalUseAllocation}) {
            for (const auto& [scopeName, scope] : scopes) {
                const FinanceContractResult<FinancialMetricRequest> metric =
                    FinancialMetricRequest::create(
                        basis, metricsVersion(), metricId, "req-1",
                        requestedCustom(date(2023, 3, 1), date(2024, 8, 31)),
                        customPeriod(date(2023, 3, 1), date(2024, 8, 31)), scope);
                digests +=
                    (metricId + u' ' + base::enumText(basis) + u' ' + scopeName + u' ').toUtf8();
                if (!metric) {
                    digests += base::enumText(metric.error().code()).toUtf8() + '\n';
                    continue;
                }
                const auto calculation = CoreMetricsEngine::calculate(
                    contributions,
                    CoreMetricsRequest::create(currency(), CoreInputCoverage::complete, *metric,
                                               "snapshot-1")
                        .value());
                digests += (calculation ? compactJsonDigest(calculation->toJson())
                                        : base::enumText(calculation.error().code()))
                               .toUtf8() +
                           '\n';
            }
        }
    }
    EXPECT_EQ(base::Sha256::hexDigest(digests).toStdString(),
              "f38cf8b3886db31ed835274dfcab0dd51db584acca1e219090b4adf6ed4cceda");
}

}  // namespace
}  // namespace corvel::engine
