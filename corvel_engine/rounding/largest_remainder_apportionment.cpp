#include "corvel_engine/rounding/largest_remainder_apportionment.h"

#include "corvel_base/numbers/big_integer_gmp.h"

#include "corvel_engine/scalars/scalar_bounds.h"

#include <QSet>

#include <algorithm>
#include <numeric>
#include <vector>

namespace corvel::engine {

namespace {

const QString& operationName() {
    static const QString name = QStringLiteral("largest_remainder_apportion");
    return name;
}

bool isApportionmentVersion(const CalculationVersion& version) {
    return version.calculationId() == QLatin1String("apportionment") &&
           version.version().toString() == QLatin1String("1.0.0") &&
           version.resultTag() == QLatin1String("apportionment-v1");
}

// The code point at index i, and how many code units it takes. A lone surrogate
// stands for itself.
std::pair<char32_t, qsizetype> codePointAt(QStringView text, qsizetype i) {
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        return {QChar::surrogateToUcs4(c, text[i + 1]), 2};
    }
    return {c.unicode(), 1};
}

bool canonicallyBefore(const ApportionmentTarget& a, const ApportionmentTarget& b) {
    if (a.position() != b.position()) {
        return a.position() < b.position();
    }
    return LargestRemainderApportionment::compareUnicodeCodePoints(a.stableId(), b.stableId()) < 0;
}

struct Quota {
    base::BigInteger numerator;
    base::BigInteger floor;
    base::BigInteger remainder;
};

}  // namespace

int LargestRemainderApportionment::compareUnicodeCodePoints(const QString& a, const QString& b) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        const auto [left, leftUnits] = codePointAt(a, i);
        const auto [right, rightUnits] = codePointAt(b, j);
        if (left != right) {
            return left < right ? -1 : 1;
        }
        i += leftUnits;
        j += rightUnits;
    }
    const bool aDone = i >= a.size();
    const bool bDone = j >= b.size();
    return aDone == bDone ? 0 : (aDone ? -1 : 1);
}

FinanceKernelResult<ApportionmentResult> LargestRemainderApportionment::apportion(
    const CalculationVersion& version, const Money& amount,
    const QList<ApportionmentTarget>& targets) {
    const QString& operation = operationName();
    if (!isApportionmentVersion(version)) {
        return kernelRejected(FinanceKernelFailureCode::calculationVersionMismatch, operation);
    }
    std::vector<ApportionmentTarget> sorted(targets.cbegin(), targets.cend());
    std::ranges::stable_sort(sorted, canonicallyBefore);

    if (sorted.empty()) {
        return kernelRejected(FinanceKernelFailureCode::emptyTargets, operation);
    }
    if (std::ranges::any_of(sorted, [](const auto& t) { return t.stableId().isEmpty(); })) {
        return kernelRejected(FinanceKernelFailureCode::emptyStableId, operation);
    }
    if (std::ranges::any_of(sorted, [](const auto& t) { return t.position() < 0; })) {
        return kernelRejected(FinanceKernelFailureCode::negativePosition, operation);
    }
    QSet<QString> seen;
    seen.reserve(static_cast<qsizetype>(sorted.size()));
    for (const ApportionmentTarget& target : sorted) {
        if (seen.contains(target.stableId())) {
            return kernelRejected(FinanceKernelFailureCode::duplicateStableId, operation);
        }
        seen.insert(target.stableId());
    }
    if (std::ranges::any_of(sorted, [](const auto& t) { return t.weight() < 0; })) {
        return kernelRejected(FinanceKernelFailureCode::negativeWeight, operation);
    }
    base::BigInteger totalWeight = 0;
    for (const ApportionmentTarget& target : sorted) {
        totalWeight += target.weight();
    }
    if (totalWeight == 0) {
        return kernelRejected(FinanceKernelFailureCode::totalWeightZero, operation);
    }

    const base::BigInteger signedAmount = amount.bigMinorUnits();
    const base::BigInteger magnitude = abs(signedAmount);
    std::vector<Quota> quotas;
    quotas.reserve(sorted.size());
    base::BigInteger floorSum = 0;
    for (const ApportionmentTarget& target : sorted) {
        Quota quota;
        quota.numerator = magnitude * target.weight();
        // Both operands are non-negative, so floor and truncation agree.
        mpz_fdiv_qr(base::gmp(quota.floor), base::gmp(quota.remainder), base::gmp(quota.numerator),
                    base::gmp(totalWeight));
        floorSum += quota.floor;
        quotas.push_back(std::move(quota));
    }
    const base::BigInteger remaining = magnitude - floorSum;
    if (remaining < 0 || remaining > static_cast<long>(sorted.size())) {
        return kernelRejected(FinanceKernelFailureCode::reconciliationMismatch, operation);
    }
    const auto remainingUnits = static_cast<std::size_t>(remaining.toUnsignedLong());

    // Largest remainder first; equal remainders keep the canonical order.
    std::vector<std::size_t> order(sorted.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) {
        return quotas[a].remainder > quotas[b].remainder;
    });
    std::vector<bool> isWinner(sorted.size(), false);
    QList<QString> winnerIds;
    winnerIds.reserve(static_cast<qsizetype>(remainingUnits));
    for (std::size_t k = 0; k < remainingUnits; ++k) {
        isWinner[order[k]] = true;
        winnerIds.append(sorted[order[k]].stableId());
    }

    const int sign = sgn(signedAmount);
    QList<ApportionmentShare> shares;
    shares.reserve(static_cast<qsizetype>(sorted.size()));
    base::BigInteger signedSum = 0;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const base::BigInteger signedShare = (quotas[i].floor + (isWinner[i] ? 1 : 0)) * sign;
        const ScalarResult<Money> share =
            Money::fromBigIntMinorUnits(amount.currencyCode(), signedShare, operation);
        if (!share) {
            return kernelRejected(FinanceKernelFailureCode::overflow, operation);
        }
        signedSum += signedShare;
        shares.append(ApportionmentShare(
            sorted[i].stableId(), sorted[i].position(), sorted[i].weight(), quotas[i].numerator,
            totalWeight, quotas[i].floor, quotas[i].remainder, isWinner[i], *share));
    }
    if (signedSum != signedAmount) {
        return kernelRejected(FinanceKernelFailureCode::reconciliationMismatch, operation);
    }
    return ApportionmentResult(amount, totalWeight, static_cast<std::int64_t>(remainingUnits),
                               std::move(winnerIds), std::move(shares), version);
}

}  // namespace corvel::engine
