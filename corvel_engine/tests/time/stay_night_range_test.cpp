#include "corvel_engine/time/stay_night_range.h"
#include "corvel_engine/tests/compact_json.h"
#include "corvel_engine/time/inclusive_date_range.h"
#include "corvel_engine/time/normalized_stay_night_input.h"

#include <gtest/gtest.h>

using namespace corvel;
using namespace corvel::engine;

namespace {

LocalDate nightDate(const char* iso) {
    return LocalDate::parse(QString::fromLatin1(iso)).value();
}

PropertyTimeZoneContext zone(const char* name) {
    return PropertyTimeZoneContext::resolve({QString::fromLatin1(name)}, QString::fromLatin1(name))
        .value();
}

QList<QString> isoTexts(const LocalDateSequence& dates) {
    QList<QString> texts;
    for (const LocalDate& d : dates) {
        texts.append(d.toIso8601String());
    }
    return texts;
}

using corvel::engine::fixtures::compact;

template <class T>
void expectTemporalRejected(const TemporalResult<T>& result, TemporalFailureCode code,
                            const char* operation) {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), TemporalFailure(code, QString::fromLatin1(operation)))
        << result.error().toString().toStdString();
}

}  // namespace

TEST(InclusiveDateRangeTest, CountsAndContainsBothEnds) {
    const InclusiveDateRange oneDay =
        InclusiveDateRange::create(nightDate("2024-01-31"), nightDate("2024-01-31")).value();
    EXPECT_EQ(oneDay.inclusiveDateCount(), 1);
    EXPECT_TRUE(oneDay.contains(nightDate("2024-01-31")));
    EXPECT_FALSE(oneDay.contains(nightDate("2024-01-30")));
    EXPECT_FALSE(oneDay.contains(nightDate("2024-02-01")));
    EXPECT_EQ(isoTexts(oneDay.dates()), QList<QString>{QStringLiteral("2024-01-31")});

    const InclusiveDateRange leapSpan =
        InclusiveDateRange::create(nightDate("2024-02-27"), nightDate("2024-03-01")).value();
    EXPECT_EQ(isoTexts(leapSpan.dates()),
              (QList<QString>{"2024-02-27", "2024-02-28", "2024-02-29", "2024-03-01"}));
    EXPECT_EQ(compact(leapSpan.toJson()),
              R"({"start":"2024-02-27","end":"2024-03-01","inclusive_date_count":4})");

    const InclusiveDateRange whole =
        InclusiveDateRange::create(nightDate("0001-01-01"), nightDate("9999-12-31")).value();
    EXPECT_EQ(whole.inclusiveDateCount(), 3652059);
    // The sequence may end on the last representable date.
    const InclusiveDateRange lastDays =
        InclusiveDateRange::create(nightDate("9999-12-30"), nightDate("9999-12-31")).value();
    EXPECT_EQ(isoTexts(lastDays.dates()), (QList<QString>{"9999-12-30", "9999-12-31"}));

    expectTemporalRejected(
        InclusiveDateRange::create(nightDate("2024-02-01"), nightDate("2024-01-31")),
        TemporalFailureCode::invalidDateRange, "inclusive_date_range_create");
    expectTemporalRejected(
        InclusiveDateRange::create(nightDate("2024-02-01"), nightDate("2024-01-31"),
                                   QStringLiteral("period_custom")),
        TemporalFailureCode::invalidDateRange, "period_custom");
    EXPECT_EQ(oneDay,
              InclusiveDateRange::create(nightDate("2024-01-31"), nightDate("2024-01-31")).value());
    EXPECT_NE(oneDay, leapSpan);
}

TEST(PropertyTimeZoneContextTest, ResolvesKnownZoneNames) {
    const QSet<QString> known{QStringLiteral("UTC"),
                              QStringLiteral("Europe/Berlin"),
                              QStringLiteral("America/Argentina/Buenos_Aires"),
                              QStringLiteral("Etc/GMT+5"),
                              QStringLiteral("EST"),
                              QStringLiteral("Mars/Olympus")};
    for (const char* name :
         {"UTC", "Europe/Berlin", "America/Argentina/Buenos_Aires", "Etc/GMT+5"}) {
        EXPECT_EQ(PropertyTimeZoneContext::resolve(known, QString::fromLatin1(name))->zoneName(),
                  QString::fromLatin1(name));
    }
    expectTemporalRejected(PropertyTimeZoneContext::resolve(known, QString()),
                           TemporalFailureCode::missingTimeZoneContext,
                           "property_time_zone_resolve");
    // Known but not of the Area/Location form, well formed but unknown, listed by the caller but
    // not a zone of the database, and a trailing line break.
    for (const char* name :
         {"EST", "Europe/Paris", "Mars/Olympus", "Europe/Berlin\n", "utc", "Europe/"}) {
        SCOPED_TRACE(name);
        expectTemporalRejected(PropertyTimeZoneContext::resolve(known, QString::fromLatin1(name)),
                               TemporalFailureCode::unknownTimeZoneContext,
                               "property_time_zone_resolve");
    }
}

TEST(StayNightRangeTest, NightsRunFromCheckInUpToCheckOut) {
    const StayNightRange stay =
        StayNightRange::create(nightDate("2024-12-30"), nightDate("2025-01-02"),
                               zone("Europe/Berlin"))
            .value();
    EXPECT_EQ(stay.nightCount(), 3);
    EXPECT_EQ(isoTexts(stay.nights()), (QList<QString>{"2024-12-30", "2024-12-31", "2025-01-01"}));
    EXPECT_EQ(
        compact(stay.toJson()),
        R"({"check_in_date":"2024-12-30","check_out_date":"2025-01-02","time_zone_context":"Europe/Berlin","night_count":3,"night_dates":["2024-12-30","2024-12-31","2025-01-01"]})");

    const StayNightRange oneNight =
        StayNightRange::create(nightDate("2024-03-01"), nightDate("2024-03-02"), zone("UTC"))
            .value();
    EXPECT_EQ(isoTexts(oneNight.nights()), QList<QString>{QStringLiteral("2024-03-01")});

    expectTemporalRejected(
        StayNightRange::create(nightDate("2024-03-01"), nightDate("2024-03-01"), zone("UTC")),
        TemporalFailureCode::invalidStayNightRange, "stay_night_range_create");
    expectTemporalRejected(
        StayNightRange::create(nightDate("2024-03-02"), nightDate("2024-03-01"), zone("UTC")),
        TemporalFailureCode::invalidStayNightRange, "stay_night_range_create");
}

TEST(NormalizedStayNightInputTest, ChecksIdsBeforeTheRevision) {
    const StayNightRange range =
        StayNightRange::create(nightDate("2024-03-01"), nightDate("2024-03-03"), zone("UTC"))
            .value();
    const auto create = [&](const char* stay, const char* property, const char* source,
                            std::int64_t revision) {
        return NormalizedStayNightInput::create(QString::fromLatin1(stay),
                                                QString::fromLatin1(property),
                                                NormalizedNightEligibility::excludedCancelled,
                                                range, QString::fromLatin1(source), revision);
    };
    const QString operation = QStringLiteral("normalized_stay_night_input_create");
    const RentalUseFailure malformed(RentalUseFailureCode::malformedStableId, operation);
    EXPECT_EQ(create("-stay", "p1", "s1", 0).error(), malformed);
    EXPECT_EQ(create("stay-1", "p 1", "s1", 1).error(), malformed);
    EXPECT_EQ(create("stay-1", "p1", "", 1).error(), malformed);
    const RentalUseResult<NormalizedStayNightInput> zeroRevision = create("stay-1", "p1", "s1", 0);
    EXPECT_EQ(zeroRevision.error(), RentalUseFailure(RentalUseFailureCode::invalidStayInput,
                                                     operation, {QStringLiteral("stay-1")}));
    EXPECT_EQ(
        compact(zeroRevision.error().toJson()),
        R"({"code":"invalid_stay_input","operation":"normalized_stay_night_input_create","safe_ids":["stay-1"]})");

    const NormalizedStayNightInput input = create("stay-1", "p1", "s1", 4).value();
    EXPECT_EQ(
        compact(input.toJson()),
        R"({"stay_id":"stay-1","property_id":"p1","normalized_night_eligibility":"excluded_cancelled","night_range":{"check_in_date":"2024-03-01","check_out_date":"2024-03-03","time_zone_context":"UTC","night_count":2,"night_dates":["2024-03-01","2024-03-02"]},"source_record_id":"s1","authority_revision":4})");
}
