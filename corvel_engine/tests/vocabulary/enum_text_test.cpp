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

#include <string>
#include <vector>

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

// What the table test needs of one enumeration. Only typedRoundTrip is
// instantiated per type, so the type list stays cheap to compile.
struct EnumCase {
    base::EnumTextTable table;
    bool (*typedRoundTrip)(int value);
};

// Through the typed entry points: text and name read back to the same value.
template <typename E>
bool typedRoundTrip(int raw) {
    const E value = static_cast<E>(raw);
    return base::parseEnumText<E>(base::enumText(value)) == value &&
           base::parseEnumValueName<E>(base::enumValueName(value)) == value;
}

template <typename... E>
std::vector<EnumCase> casesOf() {
    return {EnumCase{enumTextTable(E{}), &typedRoundTrip<E>}...};
}

const std::vector<EnumCase>& wireEnumCases() {
    static const std::vector<EnumCase> cases = casesOf<
        ScalarFailureCode, FinanceKernelFailureCode, RoundingDirection, AreaUnit,
        VersionFailureCode, TemporalFailureCode, PeriodPreset, PeriodSource, PeriodCompleteness,
        ElapsedDateCountRelation, FinanceContractFailureCode, FinancialBasis, MetricUnit,
        FinancialResultSeverity, FinancialScopeKind, ArchiveRule, CommittedTargetKind,
        ContributionIdentity, ScopeContributionIdentity, ScopePlanningFailureCode, TraceReason,
        FinancialTreatmentKind, CoreMetricFailureCode, CoreContributionState,
        CoreContributionDecisionReason, CoreMetricOperation, RevenueComponent,
        OperationalMetricFailureCode, OperationalRecordState, NightlyAccommodationProvenance,
        NightlyAccommodationCoverage, MonthlyExtremumKind, NightlyAllocationFailureCode,
        NightlyAllocationCoverage, RateAnalyticsFailureCode, RateDimension, WeekendClass,
        RateAnalyticsQuality, RateAllocationExclusionCode, PricingSignalCode,
        ComparisonPeriodPresetChoice, ComparisonFailureCode, ComparisonNormalizationKind,
        NormalizationCoverage, ComparisonPeriodPairKind, ComparisonInputPolicy, ComparisonQuality,
        ComparisonWarningCode, FinancialApiFailureCode, RankingFailureCode, RankingEntityKind,
        RankingDirection, RankingRowAvailability, RankingResultQuality, RankingNoticeCode>();
    return cases;
}

class WireEnumTest : public ::testing::TestWithParam<EnumCase> {};

TEST_P(WireEnumTest, EveryValueRoundTripsThroughItsTextsAndUnknownTextsAreRefused) {
    const base::EnumTextTable& table = GetParam().table;
    const QString typeName = QString::fromLatin1(table.typeName);
    QSet<QString> wires;
    QSet<QString> names;
    int position = 0;
    for (const base::EnumTextEntry& entry : table.entries) {
        // Tables list every enumerator in declaration order, so none is skipped.
        EXPECT_EQ(entry.value, position++);
        const QString name = base::enum_text_detail::nameOf(table, entry.value);
        const QString wire = base::enum_text_detail::textOf(table, entry.value);
        const QString key = typeName + QLatin1Char('.') + name;
        SCOPED_TRACE(key.toStdString());

        EXPECT_TRUE(GetParam().typedRoundTrip(entry.value));
        EXPECT_EQ(base::enum_text_detail::parseText(table, wire), entry.value);
        EXPECT_EQ(base::enum_text_detail::parseName(table, name), entry.value);
        EXPECT_EQ(base::enum_text_detail::diagnosticOf(table, entry.value), key);
        EXPECT_EQ(wire, wireExceptions().value(key, lowerSnake(name)));
        // A value is never read back from another spelling of it.
        if (wire != name) {
            EXPECT_FALSE(base::enum_text_detail::parseText(table, name).has_value());
        }
        EXPECT_FALSE(base::enum_text_detail::parseText(table, wire.toUpper()).has_value());
        EXPECT_FALSE(base::enum_text_detail::parseText(table, wire + QLatin1Char(' ')).has_value());
        wires.insert(wire);
        names.insert(name);
    }
    EXPECT_EQ(wires.size(), qsizetype(table.entries.size()));
    EXPECT_EQ(names.size(), qsizetype(table.entries.size()));
    EXPECT_FALSE(base::enum_text_detail::parseText(table, u"").has_value());
    EXPECT_FALSE(base::enum_text_detail::parseText(table, u"not_a_value_of_any_kind").has_value());
}

INSTANTIATE_TEST_SUITE_P(Engine, WireEnumTest, ::testing::ValuesIn(wireEnumCases()),
                         [](const ::testing::TestParamInfo<EnumCase>& info) {
                             return std::string(info.param.table.typeName);
                         });

TEST(EnumTextTest, ValuesWhoseTextIsTheirNameReadBackByEither) {
    EXPECT_EQ(base::enumValueName(CoreContributionUsage::costsOnly), QStringLiteral("costsOnly"));
    EXPECT_EQ(base::enumText(CoreContributionUsage::costsOnly), QStringLiteral("costsOnly"));
    EXPECT_EQ(base::parseEnumValueName<CoreContributionUsage>(u"cashOnly"),
              CoreContributionUsage::cashOnly);
    EXPECT_FALSE(base::parseEnumValueName<CoreContributionUsage>(u"cash_only").has_value());
    EXPECT_EQ(base::enumDiagnosticText(CoreContributionUsage::normal),
              QStringLiteral("CoreContributionUsage.normal"));
}

TEST(EnumTextTest, AValueOutsideTheEnumerationIsAProgrammingFault) {
    EXPECT_THROW((void)base::enumText(static_cast<MetricUnit>(99)), std::logic_error);
    EXPECT_THROW((void)base::enumValueName(static_cast<MetricUnit>(-1)), std::logic_error);
    EXPECT_THROW((void)base::enumDiagnosticText(static_cast<MetricUnit>(99)), std::logic_error);
}

TEST(EnumTextTest, TextsFollowTheNamingRuleIncludingDigitsAndExceptions) {
    EXPECT_EQ(base::enumDiagnosticText(RateDimension::calendarMonth),
              QStringLiteral("RateDimension.calendarMonth"));
    EXPECT_EQ(base::enumText(FinanceContractFailureCode::section05CalculationProhibited),
              QStringLiteral("section05_calculation_prohibited"));
    EXPECT_EQ(base::enumText(ComparisonWarningCode::nonComparableRawTotals),
              QStringLiteral("noncomparable_raw_totals"));
    EXPECT_EQ(base::parseEnumText<ComparisonWarningCode>(u"nonadditive_scope"),
              ComparisonWarningCode::nonAdditiveScope);
    EXPECT_FALSE(base::parseEnumText<ComparisonWarningCode>(u"non_additive_scope").has_value());
}

TEST(EnumTextTest, OnlyTheIncludedReasonsCount) {
    QStringList included;
    for (const auto& entry : enumTextTable(TraceReason{}).entries) {
        if (isIncluded(static_cast<TraceReason>(entry.value))) {
            included.append(base::enumText(static_cast<TraceReason>(entry.value)));
        }
    }
    EXPECT_EQ(included, (QStringList{"included_original", "included_direct", "included_allocation",
                                     "included_retained_shared"}));
    included.clear();
    for (const auto& entry : enumTextTable(CoreContributionDecisionReason{}).entries) {
        const auto reason = static_cast<CoreContributionDecisionReason>(entry.value);
        if (isIncluded(reason)) {
            included.append(base::enumText(reason));
        }
    }
    EXPECT_EQ(included, (QStringList{"included_original", "included_direct", "included_allocation",
                                     "included_retained_shared"}));
}

}  // namespace
}  // namespace corvel::engine
