#include "corvel_engine/contracts/finance_contract_failure_code.h"
#include "corvel_engine/rounding/finance_kernel_failure.h"
#include "corvel_engine/rounding/rounding_direction.h"
#include "corvel_engine/scalars/area_unit.h"
#include "corvel_engine/scalars/scalar_failure.h"
#include "corvel_engine/scope/archive_rule.h"
#include "corvel_engine/scope/financial_scope_kind.h"
#include "corvel_engine/time/comparison_period_preset_choice.h"
#include "corvel_engine/time/period_kinds.h"
#include "corvel_engine/time/temporal_failure.h"
#include "corvel_engine/treatments/financial_treatment_kind.h"
#include "corvel_engine/version/version_failure_code.h"
#include "corvel_engine/vocabulary/comparison_vocabulary.h"
#include "corvel_engine/vocabulary/contribution_vocabulary.h"
#include "corvel_engine/vocabulary/core_metric_vocabulary.h"
#include "corvel_engine/vocabulary/financial_basis.h"
#include "corvel_engine/vocabulary/financial_result_severity.h"
#include "corvel_engine/vocabulary/metric_unit.h"
#include "corvel_engine/vocabulary/nightly_rate_vocabulary.h"
#include "corvel_engine/vocabulary/operational_vocabulary.h"
#include "corvel_engine/vocabulary/ranking_vocabulary.h"

#include <gtest/gtest.h>

#include <QSet>

namespace corvel::engine {
namespace {

// The wire rule: every upper-case letter becomes "_" and its lower-case form.
QString lowerSnake(const QString& name) {
    QString out;
    for (QChar c : name) {
        if (c.isUpper()) {
            out += QLatin1Char('_');
            out += c.toLower();
        } else {
            out += c;
        }
    }
    return out;
}

// The only wire texts that do not follow the rule.
const QHash<QString, QString>& wireExceptions() {
    static const QHash<QString, QString> exceptions{
        {QStringLiteral("ComparisonWarningCode.nonComparableRawTotals"),
         QStringLiteral("noncomparable_raw_totals")},
        {QStringLiteral("ComparisonWarningCode.nonAdditiveScope"),
         QStringLiteral("nonadditive_scope")},
    };
    return exceptions;
}

template <typename E>
class WireEnumTest : public ::testing::Test {};

using WireEnums = ::testing::Types<
    ScalarFailureCode, FinanceKernelFailureCode, RoundingDirection, AreaUnit, VersionFailureCode,
    TemporalFailureCode, PeriodPreset, PeriodSource, PeriodCompleteness, ElapsedDateCountRelation,
    FinanceContractFailureCode, FinancialBasis, MetricUnit, FinancialResultSeverity,
    FinancialScopeKind, ArchiveRule, CommittedTargetKind, ContributionIdentity,
    ScopeContributionIdentity, ScopePlanningFailureCode, TraceReason, FinancialTreatmentKind,
    CoreMetricFailureCode, CoreContributionState, CoreContributionDecisionReason,
    CoreMetricOperation, RevenueComponent, OperationalMetricFailureCode, OperationalRecordState,
    NightlyAccommodationProvenance, NightlyAccommodationCoverage, MonthlyExtremumKind,
    NightlyAllocationFailureCode, NightlyAllocationCoverage, RateAnalyticsFailureCode,
    RateDimension, WeekendClass, RateAnalyticsQuality, RateAllocationExclusionCode,
    PricingSignalCode, ComparisonPeriodPresetChoice, ComparisonFailureCode,
    ComparisonNormalizationKind, NormalizationCoverage, ComparisonPeriodPairKind,
    ComparisonInputPolicy, ComparisonQuality, ComparisonWarningCode, FinancialApiFailureCode,
    RankingFailureCode, RankingEntityKind, RankingDirection, RankingRowAvailability,
    RankingResultQuality, RankingNoticeCode>;
TYPED_TEST_SUITE(WireEnumTest, WireEnums);

TYPED_TEST(WireEnumTest, EveryValueRoundTripsThroughItsTextsAndUnknownTextsAreRefused) {
    using E = TypeParam;
    const QString typeName = QString::fromLatin1(EnumTexts<E>::typeName);
    QSet<QString> wires;
    QSet<QString> names;
    int position = 0;
    for (const auto& entry : enumValueTexts<E>()) {
        // Tables list every enumerator in declaration order, so none is skipped.
        EXPECT_EQ(static_cast<int>(entry.value), position++);
        const E value = entry.value;
        const QString name = valueName(value);
        const QString wire = wireText(value);
        const QString key = typeName + QLatin1Char('.') + name;
        SCOPED_TRACE(key.toStdString());

        EXPECT_EQ(parseWireText<E>(wire), value);
        EXPECT_EQ(parseValueName<E>(name), value);
        EXPECT_EQ(diagnosticText(value), key);
        EXPECT_EQ(wire, wireExceptions().value(key, lowerSnake(name)));
        // A value is never read back from another spelling of it.
        if (wire != name) {
            EXPECT_FALSE(parseWireText<E>(name).has_value());
        }
        EXPECT_FALSE(parseWireText<E>(wire.toUpper()).has_value());
        EXPECT_FALSE(parseWireText<E>(wire + QLatin1Char(' ')).has_value());
        wires.insert(wire);
        names.insert(name);
    }
    EXPECT_EQ(wires.size(), qsizetype(EnumTexts<E>::values.size()));
    EXPECT_EQ(names.size(), qsizetype(EnumTexts<E>::values.size()));
    EXPECT_FALSE(parseWireText<E>(u"").has_value());
    EXPECT_FALSE(parseWireText<E>(u"not_a_value_of_any_kind").has_value());
}

TEST(EnumTextTest, ValuesWithoutWireTextAreKnownByName) {
    static_assert(!WireEnum<CoreContributionUsage>);
    EXPECT_EQ(valueName(CoreContributionUsage::costsOnly), QStringLiteral("costsOnly"));
    EXPECT_EQ(parseValueName<CoreContributionUsage>(u"cashOnly"), CoreContributionUsage::cashOnly);
    EXPECT_FALSE(parseValueName<CoreContributionUsage>(u"cash_only").has_value());
    EXPECT_EQ(diagnosticText(CoreContributionUsage::normal),
              QStringLiteral("CoreContributionUsage.normal"));
}

TEST(EnumTextTest, AValueOutsideTheEnumerationIsAProgrammingFault) {
    EXPECT_THROW((void)wireText(static_cast<MetricUnit>(99)), std::logic_error);
}

TEST(EnumTextTest, TextsFollowTheNamingRuleIncludingDigitsAndExceptions) {
    EXPECT_EQ(diagnosticText(RateDimension::calendarMonth),
              QStringLiteral("RateDimension.calendarMonth"));
    EXPECT_EQ(wireText(FinanceContractFailureCode::section05CalculationProhibited),
              QStringLiteral("section05_calculation_prohibited"));
    EXPECT_EQ(wireText(ComparisonWarningCode::nonComparableRawTotals),
              QStringLiteral("noncomparable_raw_totals"));
    EXPECT_EQ(parseWireText<ComparisonWarningCode>(u"nonadditive_scope"),
              ComparisonWarningCode::nonAdditiveScope);
    EXPECT_FALSE(parseWireText<ComparisonWarningCode>(u"non_additive_scope").has_value());
}

TEST(EnumTextTest, OnlyTheIncludedReasonsCount) {
    QStringList included;
    for (const auto& entry : enumValueTexts<TraceReason>()) {
        if (isIncluded(entry.value)) {
            included.append(wireText(entry.value));
        }
    }
    EXPECT_EQ(included, (QStringList{"included_original", "included_direct", "included_allocation",
                                     "included_retained_shared"}));
    included.clear();
    for (const auto& entry : enumValueTexts<CoreContributionDecisionReason>()) {
        if (isIncluded(entry.value)) {
            included.append(wireText(entry.value));
        }
    }
    EXPECT_EQ(included, (QStringList{"included_original", "included_direct", "included_allocation",
                                     "included_retained_shared"}));
}

}  // namespace
}  // namespace corvel::engine
