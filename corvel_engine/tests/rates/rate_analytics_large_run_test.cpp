#include "corvel_base/crypto/sha256.h"
#include "corvel_engine/tests/compact_json.h"
#include "corvel_engine/tests/rates/rate_test_support.h"

#include <gtest/gtest.h>

using namespace corvel;
using namespace corvel::engine;
using namespace corvel::engine::testing;

namespace {

constexpr int largeRunListings = 24;
constexpr int largeRunStaysPerListing = 70;

QString largeRunListing(int index) {
    return QStringLiteral("listing-%1").arg(index, 2, 10, QLatin1Char('0'));
}

const char* largeRunText(const QString& text) {
    // Recipes take C strings; keep the bytes alive for the whole test run.
    static QList<QByteArray> kept;
    kept.append(text.toLatin1());
    return kept.last().constData();
}

QByteArray largeRunIso(const LocalDate& date) {
    return date.toIso8601String().toLatin1();
}

// Stays of 1 to 6 nights across 2024 for every listing: some overlap the
// previous stay by a night, some carry exact nights (of both kinds), some are
// archived, belong elsewhere, are repeated, or fall outside the period.
QList<NightlyAllocation> largeRunAllocations(bool withIncomplete) {
    QList<NightlyAllocation> allocations;
    const LocalDate first = day("2024-01-20");
    for (int p = 0; p < largeRunListings; ++p) {
        const QString listing = largeRunListing(p);
        std::int64_t cursor = p % 5;
        for (int s = 0; s < largeRunStaysPerListing; ++s) {
            const int nights = 1 + (s * 7 + p) % 6;
            if (s % 10 == 9) {
                cursor -= 2;  // shares a night with the previous stay
            }
            const LocalDate checkIn = first.addDays(cursor).value();
            const LocalDate checkOut = checkIn.addDays(nights).value();
            cursor += nights + (s % 4 == 0 ? 1 : 0);
            const QString stayId = QStringLiteral("stay-%1-%2").arg(listing).arg(s);
            QList<NightlyValueLine> exact;
            if (s % 3 == 0) {
                exact.append(NightlyValueLine::authoritative(
                                 money(9000 + 13 * s), stayId + QStringLiteral(":x0"), checkIn,
                                 listing, NightlyValueProvenance::sourceProvidedExact, {}, stayId)
                                 .value());
            }
            if (s % 7 == 2 && nights > 1) {
                exact.append(NightlyValueLine::authoritative(
                                 money(8000 + p), stayId + QStringLiteral(":x1"),
                                 checkIn.addDays(1).value(), listing,
                                 NightlyValueProvenance::userConfirmedExact, {}, stayId)
                                 .value());
            }
            std::int64_t total = 10000 * nights + 101 * s + 37 * p;
            if (exact.size() == nights) {
                // Every night exact: the stay's total is their sum.
                total = 0;
                for (const NightlyValueLine& line : exact) {
                    total += line.amount().minorUnits();
                }
            }
            const QByteArray checkInText = largeRunIso(checkIn);
            const QByteArray checkOutText = largeRunIso(checkOut);
            allocations.append(
                allocationFor({.stayId = largeRunText(stayId),
                               .propertyId = largeRunText(listing),
                               .checkIn = checkInText.constData(),
                               .checkOut = checkOutText.constData(),
                               .total = total,
                               .exact = exact,
                               .archived = s % 17 == 5,
                               .portfolioId = s % 23 == 11 ? "portfolio-2" : "portfolio-1"}));
            if (s % 19 == 4) {
                const NightlyAllocation repeat = allocations.last();
                allocations.append(repeat);
            }
        }
    }
    if (withIncomplete) {
        const NightlyAllocationRequest request = requestFor({.stayId = "stay-incomplete",
                                                             .propertyId = "listing-03",
                                                             .checkIn = "2024-06-01",
                                                             .checkOut = "2024-06-04"})
                                                     .value();
        allocations.append(NightlyAllocation::build(NightlyAllocationCoverage::incomplete,
                                                    std::nullopt, {}, request, {}));
    }
    return allocations;
}

RateConfig largeRunConfig(bool nonAdditiveScope) {
    QList<QString> inScope;
    for (int p = 0; p < largeRunListings - 2; ++p) {
        inScope.append(largeRunListing(p));
    }
    RateConfig config{.scope = corvel::engine::testing::portfolioScope(inScope, nonAdditiveScope),
                      .period = mayPeriod("2024-02-10", "2024-11-20"),
                      .tags = {tag("festival"), tag("holiday"), tag("conference")},
                      .analyticsId = "rates-large"};
    for (int g = 0; g < 6; ++g) {
        config.groups.append(RatePropertyGroup::create(QStringLiteral("group-%1").arg(g), g == 4,
                                                       inScope.mid(g * 3, 5))
                                 .value());
    }
    const char* tags[] = {"festival", "holiday", "conference"};
    int assignment = 0;
    for (int p = 0; p < largeRunListings - 2; p += 2) {
        for (int d = 0; d < 40; ++d) {
            const QByteArray night = largeRunIso(day("2024-03-01").addDays(d * 5 + p).value());
            const QByteArray id = "tag-" + QByteArray::number(assignment++);
            config.assignments.append(tagged(id.constData(), tags[d % 3], night.constData(),
                                             largeRunText(largeRunListing(p))));
            if (d % 4 == 1) {
                // A second tag on the same night, and the same tag once more.
                const QByteArray extra = "tag-" + QByteArray::number(assignment++);
                config.assignments.append(tagged(extra.constData(), tags[(d + 1) % 3],
                                                 night.constData(),
                                                 largeRunText(largeRunListing(p))));
                const QByteArray again = "tag-" + QByteArray::number(assignment++);
                config.assignments.append(tagged(again.constData(), tags[d % 3], night.constData(),
                                                 largeRunText(largeRunListing(p))));
            }
        }
    }
    for (int p = 1; p < largeRunListings - 2; p += 3) {
        config.rules.append(EffectiveWeekendRule::create(day("2024-05-31"), largeRunListing(p),
                                                         QStringLiteral("rule-a-%1").arg(p),
                                                         day("2024-01-01"), {6, 7})
                                .value());
        config.rules.append(EffectiveWeekendRule::create(std::nullopt, largeRunListing(p),
                                                         QStringLiteral("rule-b-%1").arg(p),
                                                         day("2024-07-01"), {4, 5, 6})
                                .value());
    }
    config.targets = {
        target("t-month", RateDimension::calendarMonth, "2024-07", 11000),
        target("t-listing", RateDimension::property, "listing-04", 10500),
        target("t-tag", RateDimension::dateTag, "festival", 12000),
        target("t-weekend", RateDimension::weekendClass, "weekend", 9000, "2024-01-01",
               day("2024-06-30")),
        target("t-group", RateDimension::propertyGroup, "group-2", 10000),
    };
    return config;
}

}  // namespace

// The whole result of a large generated run, byte for byte: faster code must
// still produce these bytes.
TEST(RateAnalyticsEngineTest, LargeGeneratedRunsKeepTheirBytes) {
    struct Case {
        bool withIncomplete;
        bool nonAdditiveScope;
        const char* resultSha256;
        const char* fingerprint;
    };
    const Case cases[] = {
        {false, false, "cc5017be982df0df999a6b3b3590b8093332b836b841a8ae33148fd7467d93de",
         "ad3ce8ac3a505387ff95929898d91b28998fe8dddccd6dc62679ce83a4441c38"},
        {true, true, "bfb2d5cfe4d46e53259e82e4a065060a7832a661a15e27de7e7b0defd9e93bd0",
         "77d2998285a0353e94a83a168437a0dbec8f69c0157181868adacc1f93e5c98f"},
    };
    for (const Case& c : cases) {
        const RateAnalyticsResult result =
            ratesFor(largeRunAllocations(c.withIncomplete), largeRunConfig(c.nonAdditiveScope));
        ASSERT_GT(result.portfolioBucket()->bookedNightCount(), 4000);
        const QByteArray bytes = fixtures::compact(result.toJson());
        EXPECT_EQ(base::Sha256::hexDigest(bytes).toStdString(), c.resultSha256) << c.withIncomplete;
        EXPECT_EQ(result.resultFingerprint().toStdString(), c.fingerprint) << c.withIncomplete;
    }
}

// Listing ids where one id and a colon start another: night keys sort by their
// whole text, so the nights of "p:2024-05-10" fall between those of "p".
TEST(RateAnalyticsEngineTest, NestedListingIdsKeepTheirBytes) {
    const char* listings[] = {"p", "p:x", "p.x", "p-1", "p:", "p:2024-05-10"};
    QList<NightlyAllocation> allocations;
    QList<QString> scope;
    for (int p = 0; p < 6; ++p) {
        scope.append(QString::fromLatin1(listings[p]));
        for (int s = 0; s < 3; ++s) {
            const QByteArray stayId = QByteArray("stay-") + QByteArray::number(p * 10 + s);
            const QByteArray checkIn =
                "2024-05-" + QByteArray::number(2 + 5 * s + p).rightJustified(2, '0');
            const QByteArray checkOut =
                "2024-05-" + QByteArray::number(5 + 5 * s + p).rightJustified(2, '0');
            allocations.append(allocationFor({.stayId = largeRunText(QString::fromLatin1(stayId)),
                                              .propertyId = listings[p],
                                              .checkIn = checkIn.constData(),
                                              .checkOut = checkOut.constData(),
                                              .total = 3000 + 7 * p + s}));
        }
    }
    const RateAnalyticsResult result = ratesFor(
        allocations,
        {.scope = corvel::engine::testing::portfolioScope(scope),
         .groups = {RatePropertyGroup::create(QStringLiteral("g"), false, {"p", "p:x"}).value()},
         .tags = {tag("festival")},
         .assignments = {tagged("a1", "festival", "2024-05-08", "p:x"),
                         tagged("a2", "festival", "2024-05-08", "p")}});
    EXPECT_EQ(base::Sha256::hexDigest(fixtures::compact(result.toJson())).toStdString(),
              "a87dfd198c5b92e52dfa09ca481dbb1c751f2be10cdbfd59a7c69c4110dc061a");
    EXPECT_EQ(result.resultFingerprint().toStdString(),
              "281ce71cb34cdcc2803a56fc8bd4e5b423ea2b6d80e16ca4e4f081ccf2dcfb81");
}
