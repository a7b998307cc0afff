#include "corvel_engine/rental_use/stage_b_calculator.h"

#include "corvel_engine/rounding/money_rounding.h"
#include "corvel_engine/version/calculation_version_registry.h"
#include "corvel_engine/version/fingerprint_digest.h"

#include <QSet>

#include <algorithm>

namespace corvel::engine {

namespace {

struct StageBFactors {
    QList<StageBReviewCode> reviewCodes;
    std::optional<ExactRatio> area;
    std::optional<ExactRatio> night;
    std::optional<ExactRatio> exact;

    void raise(StageBReviewCode code) {
        if (!reviewCodes.contains(code)) {
            reviewCodes.append(code);
        }
    }
};

void resolveStageBAreaFactor(const StageBCalculationRequest& request, StageBFactors& factors) {
    if (request.source().buildingAreaAlreadyApplied()) {
        // The building split by floor area already weighed the area.
        factors.area = ExactRatio::one();
    } else if (!request.servicePeriod()) {
        factors.raise(StageBReviewCode::missingServicePeriod);
    } else if (!request.propertyUseResolution()) {
        factors.raise(StageBReviewCode::missingPropertyProfile);
    } else if (const PropertyUseResolution& resolution = *request.propertyUseResolution();
               resolution.status() == PropertyUseResolutionStatus::resolved &&
               resolution.areaRatio()) {
        factors.area = resolution.areaRatio();
    } else {
        factors.raise(StageBReviewCode::propertyProfileReview);
    }
}

void resolveStageBNightFactor(const StageBCalculationRequest& request, StageBFactors& factors) {
    const UniqueRentedNightDerivation* derivation =
        request.nightDerivation() ? &*request.nightDerivation() : nullptr;
    if (!request.servicePeriod()) {
        factors.raise(StageBReviewCode::missingServicePeriod);
    } else if (request.nightOverride()) {
        factors.night = request.nightOverride()->exactRatio();
    } else if (!derivation) {
        factors.raise(StageBReviewCode::missingNightInput);
    } else if (derivation->request().coverageCompleteness() == StayCoverageCompleteness::complete &&
               derivation->exactRatio()) {
        factors.night = derivation->exactRatio();
    } else {
        factors.raise(StageBReviewCode::insufficientNightData);
    }
}

StageBFactors resolveStageBFactors(const StageBCalculationRequest& request) {
    StageBFactors factors;
    switch (request.method()) {
        case StageBMethod::noReduction100Percent:
            factors.exact = ExactRatio::one();
            break;
        case StageBMethod::areaRatio:
            resolveStageBAreaFactor(request, factors);
            factors.exact = factors.area;
            break;
        case StageBMethod::rentedNightRatio:
            resolveStageBNightFactor(request, factors);
            factors.exact = factors.night;
            break;
        case StageBMethod::areaTimesNight:
            resolveStageBAreaFactor(request, factors);
            resolveStageBNightFactor(request, factors);
            if (factors.area && factors.night) {
                factors.exact = factors.area->multiply(*factors.night);
            }
            break;
        case StageBMethod::customPercentage:
        case StageBMethod::professionalPercentage:
            if (request.percentage()) {
                factors.exact = request.percentage()->percentage().ratio();
            } else {
                factors.raise(StageBReviewCode::missingConfirmedPercentage);
            }
            break;
    }
    return factors;
}

QList<QString> sortedStageBIds(QList<QString> ids) {
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

QList<QString> stageBWarningKeys(const StageBCalculationRequest& request,
                                 const QList<StageBReviewCode>& reviewCodes) {
    QSet<QString> keys;
    for (const StageBReviewCode code : reviewCodes) {
        keys.insert(messageKey(code));
    }
    if (const std::optional<PropertyUseResolution>& resolution = request.propertyUseResolution()) {
        for (const PropertyUseReviewCode code : resolution->reviewCodes()) {
            keys.insert(messageKey(code));
        }
        if (resolution->effectiveProfile() &&
            resolution->effectiveProfile()->entireDwellingDedicatedRental()) {
            keys.insert(dedicatedRentalWarningKey());
        }
    }
    if (const UniqueRentedNightDerivation* nights = request.nightInput()) {
        for (const UniqueRentedNightWarning warning : nights->warnings()) {
            keys.insert(base::enumText(warning));
        }
    }
    if (request.nightOverride()) {
        keys.insert(QStringLiteral("rental_use.nights.warning.override_applied"));
    }
    const std::int64_t source = request.source().propertyAssignedAmount().minorUnits();
    if (source < 0) {
        keys.insert(QStringLiteral("rental_use.stage_b.warning.signed_credit_or_refund"));
    } else if (source == 0) {
        keys.insert(QStringLiteral("rental_use.stage_b.warning.zero_source_amount"));
    }
    if (request.method() == StageBMethod::customPercentage) {
        keys.insert(QStringLiteral("rental_use.stage_b.warning.user_confirmed_custom_percentage"));
    } else if (request.method() == StageBMethod::professionalPercentage) {
        keys.insert(
            QStringLiteral("rental_use.stage_b.warning.user_recorded_professional_percentage"));
    }
    if (request.source().buildingAreaAlreadyApplied()) {
        keys.insert(QStringLiteral("rental_use.stage_b.building_area_already_applied"));
    }
    return sortedStageBIds(QList<QString>(keys.begin(), keys.end()));
}

}  // namespace

StageBResult<StageBRentalUseResult> StageBCalculator::calculate(
    const StageBCalculationRequest& request) {
    StageBFactors factors = resolveStageBFactors(request);
    const Money& source = request.source().propertyAssignedAmount();

    std::optional<BoundedMoneyRoundingResult> rounding;
    if (factors.exact) {
        FinanceKernelResult<BoundedMoneyRoundingResult> rounded =
            MoneyRounding::multiplyByBoundedFactor(CalculationVersionRegistry::moneyTypes(),
                                                   *factors.exact, source);
        if (!rounded) {
            return stageBRejected(rounded.error().code() ==
                                          FinanceKernelFailureCode::calculationVersionMismatch
                                      ? StageBFailureCode::calculationVersionMismatch
                                      : StageBFailureCode::unexpectedMethodInput);
        }
        const Money& rental = rounded->rounded().rounded();
        const Money& rest = rounded->nonSelectedRemainder();
        if (rental.currencyCode() != source.currencyCode() ||
            rest.currencyCode() != source.currencyCode() ||
            rental.bigMinorUnits() + rest.bigMinorUnits() != source.bigMinorUnits()) {
            return stageBRejected(StageBFailureCode::unexpectedMethodInput);
        }
        rounding = std::move(*rounded);
    }

    const StageBCalculationState state =
        factors.reviewCodes.contains(StageBReviewCode::propertyProfileReview)
            ? StageBCalculationState::reviewRequired
        : !rounding ? StageBCalculationState::incomplete
                    : StageBCalculationState::complete;
    QString quality;
    switch (state) {
        case StageBCalculationState::reviewRequired:
            quality = QStringLiteral("profile_gap_or_boundary");
            break;
        case StageBCalculationState::incomplete:
            quality = QStringLiteral("incomplete_rental_use");
            break;
        case StageBCalculationState::complete:
            quality = rounding->rounded().rounded().minorUnits() != 0 ? QStringLiteral("complete")
                                                                      : QStringLiteral("true_zero");
            break;
    }

    const UniqueRentedNightDerivation* nights = request.nightInput();
    StageBRentalUseResultFields fields{
        .resultId = QStringLiteral("stage-b-result:") +
                    compactJsonDigest(base::JsonValue(request.toJson())).left(32),
        .resultFingerprint = QString(),
        .request = request,
        .state = state,
        .qualityCode = std::move(quality),
        .reviewCodes = factors.reviewCodes,
        .areaFactor = std::move(factors.area),
        .nightFactor = std::move(factors.night),
        .exactFactor = std::move(factors.exact),
        .rounding = std::move(rounding),
        .profileIds = request.propertyUseResolution()
                          ? sortedStageBIds(request.propertyUseResolution()->consideredProfileIds())
                          : QList<QString>(),
        .stayIds = nights ? sortedStageBIds(nights->sourceStayIds()) : QList<QString>(),
        .overrideIds = request.nightOverride()
                           ? QList<QString>{request.nightOverride()->overrideId()}
                           : QList<QString>(),
        .warningMessageKeys = stageBWarningKeys(request, factors.reviewCodes),
    };
    // The fingerprint covers the result's own document without it.
    fields.resultFingerprint =
        compactJsonDigest(base::JsonValue(StageBRentalUseResult(fields).toJson(false)));
    return StageBRentalUseResult(std::move(fields));
}

}  // namespace corvel::engine
