#pragma once

// Builders shared by the rental-use tests: dates, periods, zones, stays and
// night derivations with defaults.

#include "corvel_engine/rental_use/property_use_resolver.h"
#include "corvel_engine/rental_use/rental_use_versions.h"
#include "corvel_engine/rental_use/stage_b_calculator.h"
#include "corvel_engine/rental_use/unique_rented_night_deriver.h"
#include "corvel_engine/tests/compact_json.h"

namespace corvel::engine::rental_use_fixtures {

using corvel::engine::fixtures::compact;

inline LocalDate isoDay(const char* iso) {
    return LocalDate::parse(QString::fromLatin1(iso)).value();
}

inline ServicePeriod rentalPeriod(const char* start, const char* end) {
    return ServicePeriod::create(isoDay(start), isoDay(end)).value();
}

inline PropertyTimeZoneContext rentalZone(const char* name = "Europe/Berlin") {
    const QString text = QString::fromLatin1(name);
    return PropertyTimeZoneContext::resolve({text}, text).value();
}

inline RentalUseResult<UniqueRentedNightRequest> tryNightRequest(
    const ServicePeriod& servicePeriod,
    StayCoverageCompleteness coverage = StayCoverageCompleteness::complete,
    const char* propertyId = "p1", const char* requestId = "nights-1",
    const CalculationVersion& version = uniqueRentedNightsVersion()) {
    return UniqueRentedNightRequest::create({.calculationVersion = version,
                                             .coverageCompleteness = coverage,
                                             .propertyId = QString::fromLatin1(propertyId),
                                             .propertyTimeZone = rentalZone(),
                                             .requestId = QString::fromLatin1(requestId),
                                             .servicePeriod = servicePeriod});
}

inline UniqueRentedNightRequest nightRequest(
    const ServicePeriod& servicePeriod,
    StayCoverageCompleteness coverage = StayCoverageCompleteness::complete) {
    return tryNightRequest(servicePeriod, coverage).value();
}

struct StayShape {
    const char* id;
    const char* checkIn;
    const char* checkOut;
    NormalizedNightEligibility eligibility = NormalizedNightEligibility::eligible;
    const char* property = "p1";
    const char* zone = "Europe/Berlin";
    std::int64_t revision = 1;
};

inline NormalizedStayNightInput rentalStay(const StayShape& s) {
    const QString id = QString::fromLatin1(s.id);
    return NormalizedStayNightInput::create(
               id, QString::fromLatin1(s.property), s.eligibility,
               StayNightRange::create(isoDay(s.checkIn), isoDay(s.checkOut), rentalZone(s.zone))
                   .value(),
               QStringLiteral("record-") + id, s.revision)
        .value();
}

// The derivation of `nights` rented nights from the period's first day on.
inline UniqueRentedNightDerivation derivedNights(
    const ServicePeriod& servicePeriod, std::int64_t nights,
    StayCoverageCompleteness coverage = StayCoverageCompleteness::complete) {
    QList<NormalizedStayNightInput> stays;
    if (nights > 0) {
        const LocalDate checkOut = servicePeriod.start().addDays(nights).value();
        stays.append(
            NormalizedStayNightInput::create(
                "stay-1", "p1", NormalizedNightEligibility::eligible,
                StayNightRange::create(servicePeriod.start(), checkOut, rentalZone()).value(),
                "record-stay-1", 1)
                .value());
    }
    return UniqueRentedNightDeriver::derive(nightRequest(servicePeriod, coverage), stays).value();
}

inline QList<QString> isoDates(const QList<LocalDate>& dates) {
    QList<QString> texts;
    for (const LocalDate& date : dates) {
        texts.append(date.toIso8601String());
    }
    return texts;
}

inline AreaValue useAreaMetres(std::int64_t metres, AreaUnit unit = AreaUnit::squareMetre) {
    return AreaValue::fromSquareMetreE8(base::BigInteger(metres) * 100000000, unit,
                                        QString::number(metres))
        .value();
}

struct ProfileShape {
    const char* id;
    const char* start;
    const char* end;
    std::int64_t rental = 50;
    std::int64_t total = 100;
    bool dedicated = false;
    const char* property = "p1";
};

inline EffectivePropertyUseProfile useProfile(const ProfileShape& s) {
    return EffectivePropertyUseProfile::create(
               {.areaUse =
                    AreaUseProfile::create(useAreaMetres(s.rental), useAreaMetres(s.total)).value(),
                .authorityRevision = 1,
                .effectiveRange =
                    InclusiveDateRange::create(isoDay(s.start), isoDay(s.end)).value(),
                .entireDwellingDedicatedRental = s.dedicated,
                .profileId = QString::fromLatin1(s.id),
                .propertyId = QString::fromLatin1(s.property),
                .sourceRecordId = QStringLiteral("record-") + QString::fromLatin1(s.id)})
        .value();
}

inline PropertyUseResolutionRequest useRequest(const ServicePeriod& servicePeriod,
                                               const char* propertyId = "p1") {
    return PropertyUseResolutionRequest::create({.calculationVersion = stageBRentalUseVersion(),
                                                 .propertyId = QString::fromLatin1(propertyId),
                                                 .requestId = QStringLiteral("use-1"),
                                                 .servicePeriod = servicePeriod})
        .value();
}

inline PropertyUseResolution useResolution(const ServicePeriod& servicePeriod,
                                           const QList<EffectivePropertyUseProfile>& profiles) {
    return PropertyUseResolver::resolve(profiles, useRequest(servicePeriod)).value();
}

inline Money stageBUsd(std::int64_t minorUnits) {
    return Money::fromMinorUnits(CurrencyCode::parse(QStringLiteral("USD")).value(), minorUnits)
        .value();
}

inline StageBSourceAmount directSource(std::int64_t minorUnits, const char* propertyId = "p1") {
    return StageBSourceAmount::create({.allocationLineId = std::nullopt,
                                       .amount = stageBUsd(minorUnits),
                                       .layer = StageBSourceLayer::directPropertyOriginal,
                                       .originalExpenseId = QStringLiteral("exp-1"),
                                       .propertyId = QString::fromLatin1(propertyId),
                                       .sourceAmountId = QStringLiteral("exp-1")})
        .value();
}

inline UtcAuditInstant confirmedAt() {
    return UtcAuditInstant::parse(QStringLiteral("2024-05-02T08:00:00Z")).value();
}

inline StageBMethodConfirmation confirmationOf(StageBMethod method) {
    return StageBMethodConfirmation::create({.authorId = QStringLiteral("local-user"),
                                             .confirmationId = QStringLiteral("confirm-1"),
                                             .confirmedAt = confirmedAt(),
                                             .method = method})
        .value();
}

inline ConfirmedStageBPercentage percentageOf(
    const char* text, StageBPercentageKind kind = StageBPercentageKind::custom) {
    const bool professional = kind == StageBPercentageKind::professional;
    return ConfirmedStageBPercentage::create(
               {.authorId = QStringLiteral("local-user"),
                .confirmationId = QStringLiteral("confirm-pct"),
                .confirmedAt = confirmedAt(),
                .kind = kind,
                .percentage = ParsedPercentage::parse(QString::fromLatin1(text)).value(),
                .percentageId = QStringLiteral("pct-1"),
                .professionalSourceId =
                    professional ? std::optional<QString>(QStringLiteral("adviser-letter"))
                                 : std::nullopt})
        .value();
}

struct StageBInputs {
    std::optional<ServicePeriod> servicePeriod = std::nullopt;
    std::optional<PropertyUseResolution> resolution = std::nullopt;
    std::optional<UniqueRentedNightDerivation> derivation = std::nullopt;
    std::optional<RentedNightOverride> nightOverride = std::nullopt;
    std::optional<ConfirmedStageBPercentage> percentage = std::nullopt;
};

inline StageBResult<StageBCalculationRequest> tryStageB(StageBMethod method,
                                                        const StageBSourceAmount& source,
                                                        const StageBInputs& in = {}) {
    return StageBCalculationRequest::create({.calculationVersion = stageBRentalUseVersion(),
                                             .method = method,
                                             .methodConfirmation = confirmationOf(method),
                                             .requestId = QStringLiteral("stage-b-1"),
                                             .source = source,
                                             .nightDerivation = in.derivation,
                                             .nightOverride = in.nightOverride,
                                             .percentage = in.percentage,
                                             .propertyUseResolution = in.resolution,
                                             .servicePeriod = in.servicePeriod});
}

inline StageBRentalUseResult calculatedShare(StageBMethod method, const StageBSourceAmount& source,
                                             const StageBInputs& in = {}) {
    return StageBCalculator::calculate(tryStageB(method, source, in).value()).value();
}

}  // namespace corvel::engine::rental_use_fixtures
