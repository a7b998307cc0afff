#include "corvel_engine/comparison/financial_comparison_engine.h"

#include "corvel_engine/comparison/exact_comparison_values.h"
#include "corvel_engine/results/json_digest_writer.h"
#include "corvel_engine/scalars/scalar_bounds.h"
#include "corvel_engine/version/calculation_version_registry.h"

#include <QSet>

#include <algorithm>

namespace corvel::engine {

namespace {

QByteArray compact(const base::JsonObject& object) {
    return base::writeCompactJson(base::JsonValue(object));
}

std::optional<ComparisonFailure> validateInputs(const FinancialComparisonRequest& request,
                                                const FinancialMetricResult& a,
                                                const FinancialMetricResult& b) {
    const QString& metricId = request.metric().metricId();
    const auto failure = [&](ComparisonFailureCode code) {
        return ComparisonFailure(code, QStringLiteral("financial_comparison_validate_inputs"),
                                 {metricId});
    };
    const FinancialMetricRequest& requestA = a.request();
    const FinancialMetricRequest& requestB = b.request();
    if (requestA.definition().metricId() != metricId ||
        requestB.definition().metricId() != metricId) {
        return failure(ComparisonFailureCode::metricMismatch);
    }
    if (requestA.basis() != request.basis() || requestB.basis() != request.basis() ||
        requestA.categoryId() != request.categoryId() ||
        requestB.categoryId() != request.categoryId()) {
        return failure(ComparisonFailureCode::basisMismatch);
    }
    if (compact(requestA.scope().toJson()) != compact(request.scope().toJson()) ||
        compact(requestB.scope().toJson()) != compact(request.periodBScope().toJson())) {
        return failure(ComparisonFailureCode::scopeMismatch);
    }
    if (compact(requestA.resolvedPeriod().toJson()) !=
            compact(request.periods().periodA().toJson()) ||
        compact(requestB.resolvedPeriod().toJson()) !=
            compact(request.periods().periodB().toJson())) {
        return failure(ComparisonFailureCode::periodMismatch);
    }
    const VersionResult<CalculationVersion> metrics =
        CalculationVersionRegistry::lookupById(u"financial-metrics");
    if (!metrics.isSuccess() || requestA.calculationVersion() != *metrics ||
        requestB.calculationVersion() != *metrics) {
        return failure(ComparisonFailureCode::calculationVersionMismatch);
    }
    const MetricUnit unit = request.metric().unit();
    if ((a.value() && a.value()->unit() != unit) || (b.value() && b.value()->unit() != unit)) {
        return failure(ComparisonFailureCode::unitMismatch);
    }
    return std::nullopt;
}

std::optional<ExactComparisonValue> usableValue(const FinancialMetricResult& result) {
    if (!result.value() || !result.quality().numericValueAllowed()) {
        return std::nullopt;
    }
    return *ExactComparisonValues::fromFinancialValue(*result.value());
}

bool withinSigned64Integer(const ExactRatio& value) {
    return value.denominator() == 1 && value.numerator() >= ScalarBounds::signed64Minimum() &&
           value.numerator() <= ScalarBounds::signed64Maximum();
}

bool qualityWarns(const FinancialMetricResult& result) {
    static const QSet<QString> clean{
        QStringLiteral("complete"),        QStringLiteral("true_zero"),
        QStringLiteral("nightly_exact"),   QStringLiteral("nightly_user_confirmed_exact"),
        QStringLiteral("nightly_derived"),
    };
    return !clean.contains(result.quality().code()) || !result.warnings().isEmpty();
}

struct Classification {
    ComparisonDirection direction = ComparisonDirection::unavailable;
    ComparisonChangeState changeState = ComparisonChangeState::unavailable;
    ComparisonComparability comparability = ComparisonComparability::unavailable;
    ComparisonQuality quality = ComparisonQuality::unavailable;
    QList<ComparisonWarningCode> warnings;
};

Classification classify(const FinancialComparisonRequest& request, const FinancialMetricResult& a,
                        const FinancialMetricResult& b,
                        const std::optional<ExactComparisonValue>& valueA,
                        const std::optional<ExactComparisonValue>& valueB) {
    using W = ComparisonWarningCode;
    const ComparisonPeriodPair& periods = request.periods();
    const ComparisonNormalization& normalization = request.normalization();
    const bool eitherPartial = periods.eitherPartial();
    const bool unequal = !periods.equalDateCount();
    const bool nonAdditive = request.scope().nonAdditive() ||
                             (request.baselineScope() && request.baselineScope()->nonAdditive());
    const bool bothValues = valueA && valueB;

    QSet<W> warnings;
    if (eitherPartial) {
        warnings.insert(W::partialPeriod);
    }
    if (unequal) {
        warnings.insert(W::unequalPeriods);
    }
    if (nonAdditive) {
        warnings.insert(W::nonAdditiveScope);
    }
    if (!a.value() || !b.value()) {
        warnings.insert(W::inputUnavailable);
    } else if (!bothValues) {
        warnings.insert(W::inputQualityExcluded);
    }
    if (qualityWarns(a) || qualityWarns(b)) {
        warnings.insert(W::inputQualityWarning);
    }
    if (!normalization.available()) {
        warnings.insert(W::normalizationUnavailable);
    }

    Classification c;
    if (!bothValues || !normalization.available()) {
        c.comparability = ComparisonComparability::unavailable;
    } else if (normalization.kind() == ComparisonNormalizationKind::none) {
        const MetricUnit unit = request.metric().unit();
        if (unequal && (unit == MetricUnit::money || unit == MetricUnit::count)) {
            warnings.insert(W::nonComparableRawTotals);
            c.comparability = ComparisonComparability::nonComparable;
        } else if (eitherPartial || unequal || nonAdditive) {
            c.comparability = ComparisonComparability::comparableWithWarnings;
        } else {
            c.comparability = ComparisonComparability::comparable;
        }
    } else {
        c.comparability = ComparisonComparability::normalizedComparable;
    }

    if (!normalization.available()) {
        c.direction = ComparisonDirection::unavailable;
        c.changeState = ComparisonChangeState::normalizationUnavailable;
    } else if (!bothValues) {
        c.direction = ComparisonDirection::unavailable;
        c.changeState = ComparisonChangeState::unavailable;
    } else {
        const int order = valueA->compareTo(*valueB);
        c.direction = order > 0   ? ComparisonDirection::increased
                      : order < 0 ? ComparisonDirection::decreased
                                  : ComparisonDirection::noChange;
        const int signA = sgn(valueA->exactValue().numerator());
        const int signB = sgn(valueB->exactValue().numerator());
        if (signA == 0 && signB == 0) {
            c.changeState = ComparisonChangeState::bothZero;
        } else if (signB == 0) {
            warnings.insert(W::zeroBaseline);
            c.changeState = ComparisonChangeState::zeroBaseline;
        } else if (signA * signB < 0) {
            warnings.insert(W::signTransition);
            c.changeState = ComparisonChangeState::signTransition;
        } else if (signB > 0) {
            c.changeState = ComparisonChangeState::calculated;
        } else {
            warnings.insert(W::negativeBaseline);
            c.changeState = ComparisonChangeState::negativeBaseline;
        }
    }

    c.quality = c.comparability == ComparisonComparability::unavailable
                    ? ComparisonQuality::unavailable
                : warnings.isEmpty() ? ComparisonQuality::complete
                                     : ComparisonQuality::warning;
    c.warnings = QList<W>(warnings.cbegin(), warnings.cend());
    std::sort(c.warnings.begin(), c.warnings.end(),
              [](W x, W y) { return base::enumText(x) < base::enumText(y); });
    return c;
}

void writeOptional(JsonDigestWriter& digest, const char* key,
                   const std::optional<ExactComparisonValue>& value) {
    digest.member(key, value ? base::JsonValue(value->toJson()) : base::JsonValue());
}

void writeOptional(JsonDigestWriter& digest, const char* key,
                   const std::optional<ExactRatio>& ratio) {
    digest.member(key, ratio ? base::JsonValue(ratio->toJson()) : base::JsonValue());
}

// The metric results carry every trace, so they are streamed into the digest.
QString fingerprintOf(const FinancialComparisonResultFields& f) {
    JsonDigestWriter digest;
    digest.beginObject();
    digest.member("request", f.request.toJson());
    digest.key("period_a_result");
    f.periodAResult.writeJson(digest);
    digest.key("period_b_result");
    f.periodBResult.writeJson(digest);
    writeOptional(digest, "period_a_value", f.periodAValue);
    writeOptional(digest, "period_b_value", f.periodBValue);
    writeOptional(digest, "absolute_change", f.absoluteChangeAMinusB);
    writeOptional(digest, "normalized_a", f.normalizedPeriodAValue);
    writeOptional(digest, "normalized_b", f.normalizedPeriodBValue);
    writeOptional(digest, "normalized_change", f.normalizedAbsoluteChangeAMinusB);
    digest.member("direction", base::enumText(f.direction));
    digest.member("change_state", base::enumText(f.changeState));
    writeOptional(digest, "percentage_change", f.percentageChange);
    writeOptional(digest, "percentage_point_change", f.percentagePointChange);
    digest.member("comparability", base::enumText(f.comparability));
    digest.member("quality", base::enumText(f.quality));
    digest.key("warnings");
    digest.beginArray();
    for (ComparisonWarningCode warning : f.warnings) {
        digest.value(base::enumText(warning));
    }
    digest.endArray();
    digest.endObject();
    return digest.finishHex();
}

}  // namespace

ComparisonResult<FinancialComparisonResult> FinancialComparisonEngine::calculate(
    const FinancialComparisonRequest& request, const FinancialMetricResult& periodAResult,
    const FinancialMetricResult& periodBResult) {
    if (std::optional<ComparisonFailure> failure =
            validateInputs(request, periodAResult, periodBResult)) {
        return std::unexpected(std::move(*failure));
    }
    const QString& metricId = request.metric().metricId();
    const QString operation = QStringLiteral("financial_comparison_calculate");
    const MetricUnit unit = request.metric().unit();

    const std::optional<ExactComparisonValue> valueA = usableValue(periodAResult);
    const std::optional<ExactComparisonValue> valueB = usableValue(periodBResult);
    if (valueA && valueB && valueA->currencyCode() != valueB->currencyCode()) {
        return comparisonRejected(ComparisonFailureCode::currencyMismatch, operation, {metricId});
    }
    std::optional<ExactComparisonValue> change;
    if (valueA && valueB) {
        change = *ExactComparisonValues::subtract(*valueA, *valueB);
        if ((unit == MetricUnit::money || unit == MetricUnit::count) &&
            !withinSigned64Integer(change->exactValue())) {
            return comparisonRejected(ComparisonFailureCode::overflow, operation, {metricId});
        }
    }

    const ComparisonNormalization& normalization = request.normalization();
    std::optional<ExactComparisonValue> normalizedA;
    std::optional<ExactComparisonValue> normalizedB;
    std::optional<ExactComparisonValue> normalizedChange;
    if (normalization.requested() && normalization.available() && valueA && valueB) {
        const ComparisonPeriodPair& periods = request.periods();
        normalizedA = *ExactComparisonValues::normalize(
            *valueA, base::BigInteger(periods.periodADateCount()), normalization.kind());
        normalizedB = *ExactComparisonValues::normalize(
            *valueB, base::BigInteger(periods.periodBDateCount()), normalization.kind());
        normalizedChange = *ExactComparisonValues::subtract(*normalizedA, *normalizedB);
    }

    const std::optional<ExactComparisonValue>& classifiedA =
        normalization.requested() ? normalizedA : valueA;
    const std::optional<ExactComparisonValue>& classifiedB =
        normalization.requested() ? normalizedB : valueB;
    Classification c = classify(request, periodAResult, periodBResult, classifiedA, classifiedB);

    std::optional<ExactRatio> percentageChange;
    std::optional<ExactRatio> percentagePointChange;
    if (classifiedA && classifiedB) {
        const ExactRatio difference = classifiedA->exactValue().subtract(classifiedB->exactValue());
        if (unit != MetricUnit::ratio &&
            c.comparability != ComparisonComparability::nonComparable &&
            c.changeState == ComparisonChangeState::calculated) {
            ScalarResult<ExactRatio> divided = difference.divide(classifiedB->exactValue());
            if (divided) {
                percentageChange = std::move(*divided);
            }
        }
        if (unit == MetricUnit::ratio && c.changeState != ComparisonChangeState::unavailable &&
            c.changeState != ComparisonChangeState::normalizationUnavailable &&
            c.changeState != ComparisonChangeState::signTransition) {
            percentagePointChange = difference.multiply(ExactRatio::create(100, 1).value());
        }
    }

    FinancialComparisonResultFields fields{
        request,
        periodAResult,
        periodBResult,
        valueA,
        valueB,
        std::move(change),
        std::move(normalizedA),
        std::move(normalizedB),
        std::move(normalizedChange),
        c.direction,
        c.changeState,
        c.comparability,
        c.quality,
        std::move(percentageChange),
        std::move(percentagePointChange),
        std::move(c.warnings),
    };
    QString fingerprint = fingerprintOf(fields);
    return FinancialComparisonResult(std::move(fields), std::move(fingerprint));
}

}  // namespace corvel::engine
