#include "corvel_engine/mortgage_reconciliation/mortgage_rental_use_integrity.h"

#include "corvel_engine/rounding/money_rounding.h"
#include "corvel_engine/scalars/currency_code.h"
#include "corvel_engine/scalars/exact_ratio.h"
#include "corvel_engine/scalars/money.h"
#include "corvel_engine/version/calculation_version_registry.h"

#include <QRegularExpression>
#include <QSet>

namespace corvel::engine {

namespace {

using domain::MortgageCategoryAmount;
using domain::MortgageRentalUseBasis;
using domain::MortgageRentalUseMethod;

constexpr qsizetype rentalUseIntegrityProvenanceUnits = 2000;

const QRegularExpression& rentalUseIntegrityFingerprint() {
    static const QRegularExpression pattern(QStringLiteral("^[a-f0-9]{64}$"));
    return pattern;
}

const QRegularExpression& rentalUseIntegrityNumerator() {
    static const QRegularExpression pattern(QStringLiteral("^(0|[1-9][0-9]*)$"));
    return pattern;
}

const QRegularExpression& rentalUseIntegrityDenominator() {
    static const QRegularExpression pattern(QStringLiteral("^[1-9][0-9]*$"));
    return pattern;
}

// The entry's source amount is the input's own amount over the entry's exact dates.
bool rentalUseIntegritySource(const domain::MortgageRecordInput& input,
                              const MortgageRentalUseBasis& entry) {
    const auto& f = input.fields();
    const bool interest = entry.componentKey == u"monthly.interest";
    if (interest || entry.componentKey == u"monthly.escrow") {
        if (const auto period = input.monthlyCostPeriod();
            period && (entry.serviceStart != period->first || entry.serviceEnd != period->second)) {
            return false;
        }
        const auto& amount = interest ? f.interestMinor : f.escrowMinor;
        return f.kind == domain::MortgageRecordKind::monthlyStatement &&
               amount == std::optional(entry.sourceAmountMinor);
    }
    const MortgageCategoryAmount* match = nullptr;
    for (const MortgageCategoryAmount& amount : f.categories) {
        if (amount.key() == entry.componentKey) {
            if (match != nullptr) {
                return false;
            }
            match = &amount;
        }
    }
    return match != nullptr && match->amountMinor() == std::optional(entry.sourceAmountMinor) &&
           match->coverageStart() == entry.serviceStart && match->coverageEnd() == entry.serviceEnd;
}

// The ratio written in lowest terms, within 0..1, and exactly 1 without a reduction.
std::optional<ExactRatio> rentalUseIntegrityRatio(const MortgageRentalUseBasis& entry) {
    if (!rentalUseIntegrityNumerator().match(entry.ratioNumerator).hasMatch() ||
        !rentalUseIntegrityDenominator().match(entry.ratioDenominator).hasMatch()) {
        return std::nullopt;
    }
    const base::BigInteger numerator(entry.ratioNumerator.toStdString());
    const base::BigInteger denominator(entry.ratioDenominator.toStdString());
    if (numerator > denominator) {
        return std::nullopt;
    }
    auto ratio = ExactRatio::create(numerator, denominator);
    if (!ratio || ratio->numerator() != numerator || ratio->denominator() != denominator) {
        return std::nullopt;
    }
    if (entry.method == MortgageRentalUseMethod::noReduction && *ratio != ExactRatio::one()) {
        return std::nullopt;
    }
    return std::move(*ratio);
}

bool rentalUseIntegrityEntry(const domain::MortgageRecordInput& input, const CurrencyCode& currency,
                             const MortgageRentalUseBasis& entry) {
    const bool profiled = entry.method == MortgageRentalUseMethod::area ||
                          entry.method == MortgageRentalUseMethod::areaTimesNights;
    if (entry.serviceStart.isAfter(entry.serviceEnd) ||
        entry.currencyCode != input.fields().currencyCode ||
        !rentalUseIntegrityFingerprint().match(entry.dependencyFingerprint).hasMatch() ||
        entry.provenance.trimmed().isEmpty() ||
        entry.provenance.size() > rentalUseIntegrityProvenanceUnits ||
        entry.profileId.has_value() != profiled || !rentalUseIntegritySource(input, entry)) {
        return false;
    }
    const auto ratio = rentalUseIntegrityRatio(entry);
    const auto source = Money::fromMinorUnits(currency, entry.sourceAmountMinor);
    if (!ratio || !source) {
        return false;
    }
    const auto allocated = MoneyRounding::multiplyByBoundedFactor(
        CalculationVersionRegistry::moneyTypes(), *ratio, *source);
    return allocated && allocated->rounded().rounded().minorUnits() == entry.allocatedMinor;
}

}  // namespace

std::expected<void, QString> requireMortgageRentalUseIntegrity(
    const domain::MortgageRecordInput& input) {
    const auto refused = std::unexpected(QStringLiteral("mortgage_rental_use_invalid"));
    const auto& f = input.fields();
    if (f.rentalUse.size() > f.categories.size() + 2) {
        return refused;
    }
    const auto currency = CurrencyCode::parse(f.currencyCode);
    if (!currency) {
        return refused;
    }
    QSet<QString> keys;
    for (const MortgageRentalUseBasis& entry : f.rentalUse) {
        if (keys.contains(entry.componentKey) ||
            !rentalUseIntegrityEntry(input, *currency, entry)) {
            return refused;
        }
        keys.insert(entry.componentKey);
    }
    return {};
}

}  // namespace corvel::engine
